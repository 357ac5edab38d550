// The command tree of oxlen-console and the program's entry.
#pragma once

#include <memory>

#include "cli/command.h"

namespace cmd {

// The root command "oxlen-console" with the whole tree below it, the global --server flag and
// the pre-run hook that runs the upgrade notice.
std::unique_ptr<cli::Command> NewRoot();

// Builds the tree, runs the command named by |argv| and returns the exit status: 0, or 1 after
// writing "error: <text>" to standard error.
int Main(int argc, char** argv);

}  // namespace cmd
