// The "auth" group: signing in and out, and who is signed in.
#pragma once

#include <memory>

#include "cli/command.h"

namespace cmd {

// "auth" with its children login, logout and whoami.
std::unique_ptr<cli::Command> newAuthCmd();

}  // namespace cmd
