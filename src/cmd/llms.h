// llms: prints the agent reference document of the command tree.
#pragma once

#include <memory>

#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newLLMsCmd();

}  // namespace cmd
