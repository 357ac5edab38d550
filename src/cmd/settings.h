// Build settings the command tree shows to the user.
#pragma once

#include <string_view>

namespace cmd {

// The console server used when neither --server nor the configuration names one; stamped at
// build time (OXLEN_DEFAULT_SERVER).
extern const std::string_view DefaultServer;

}  // namespace cmd
