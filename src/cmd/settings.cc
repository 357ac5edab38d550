/*
 * Sets the fallback console server at compile time and stops the build when the macro is missing.
 */
#include "cmd/settings.h"

#ifndef OXLEN_DEFAULT_SERVER
#error "OXLEN_DEFAULT_SERVER must be defined by the build"
#endif

namespace cmd {

const std::string_view DefaultServer = OXLEN_DEFAULT_SERVER;

}  // namespace cmd
