// Constructors of the commands of the tree, one per command file, and helpers they share.
#pragma once

#include <memory>

#include "base/error.h"
#include "cli/command.h"

namespace cmd {

// Groups and top-level commands, as NewRoot registers them.
std::unique_ptr<cli::Command> newAuthCmd();
std::unique_ptr<cli::Command> newDomainCmd();
std::unique_ptr<cli::Command> newVersionCmd();
std::unique_ptr<cli::Command> newUpgradeCmd();
std::unique_ptr<cli::Command> newLLMsCmd();

// Children of "auth", as newAuthCmd registers them.
std::unique_ptr<cli::Command> newAuthLoginCmd();
std::unique_ptr<cli::Command> newAuthLogoutCmd();
std::unique_ptr<cli::Command> newAuthWhoamiCmd();

// Children of "domain", as newDomainCmd registers them.
std::unique_ptr<cli::Command> newDomainListCmd();
std::unique_ptr<cli::Command> newDomainGetCmd();
std::unique_ptr<cli::Command> newDomainStatusCmd();
std::unique_ptr<cli::Command> newDomainDeleteCmd();
std::unique_ptr<cli::Command> newDomainDeployCmd();
std::unique_ptr<cli::Command> newDomainLogsCmd();

}  // namespace cmd
