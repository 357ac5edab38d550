// auth logout: forgets the local sign-in.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/io.h"
#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newAuthLogoutCmd();

// Loads the configuration (its error unchanged, nothing deleted), deletes the file (a missing
// one counts as deleted) and writes "Logged out." to |out|. Sends nothing to any server.
base::Error runAuthLogout(const base::Context& ctx, base::Writer& out, const cli::Command& c);

}  // namespace cmd
