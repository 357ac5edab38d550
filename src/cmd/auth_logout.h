// auth logout: forgets the local sign-in.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/io.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "auth logout", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newAuthLogoutCmd(const Session& s);

// Loads s's configuration (its error unchanged, nothing deleted), deletes the file (a missing
// one counts as deleted) and writes "Logged out." to |out|. Sends nothing to any server.
base::Error runAuthLogout(const base::Context& ctx, base::Writer& out, const Session& s);

}  // namespace cmd
