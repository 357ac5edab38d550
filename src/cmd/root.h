// The command tree of oxlen-console and the program's entry.
#pragma once

#include <memory>

#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// The root command "oxlen-console" with the whole tree below it, the global --server flag and
// the pre-run hook that runs the upgrade notice. The root owns |session|; every command runs
// with it and its streams, and --server writes into it.
std::unique_ptr<cli::Command> NewRoot(Session session);

// The program: Main with the session made from the environment.
int Main(int argc, char** argv);

// Builds the tree with |session|, runs the command named by |argv| and returns the exit status:
// 0, or 1 after writing "error: <text>" to standard error.
int Main(int argc, char** argv, Session session);

}  // namespace cmd
