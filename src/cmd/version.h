// version: prints the build's version.
#pragma once

#include <memory>

#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newVersionCmd();

}  // namespace cmd
