// auth whoami: shows whom the saved token belongs to.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/io.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "auth whoami", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newAuthWhoamiCmd(const Session& s);

// Fetches the profile with the saved token (newAuthenticatedClient's error unchanged, "fetch
// profile: <cause>") and writes "<username> (<name>) — role=<role>" to |out|.
base::Error runAuthWhoami(const base::Context& ctx, base::Writer& out, const Session& s);

}  // namespace cmd
