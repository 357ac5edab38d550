// The "auth" group: signing in and out, and who is signed in.
#pragma once

#include <memory>

#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "auth" with its children login, logout and whoami, running with the session |s|, which must
// outlive them.
std::unique_ptr<cli::Command> newAuthCmd(const Session& s);

}  // namespace cmd
