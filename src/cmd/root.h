// The command tree of oxlen-console and the program's entry.
#pragma once

namespace cmd {

// Builds the tree, runs the command named by |argv| and returns the exit status (0 or 1).
int Main(int argc, char** argv);

}  // namespace cmd
