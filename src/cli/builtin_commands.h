// The commands the framework adds to every root: "help" and the "completion" group.
#pragma once

#include <memory>

namespace cli {

class Command;

// "help [command]": shows the help of the command named by its arguments, or, for a name that
// finds no command, "Unknown help topic [...]" and the root's usage on the error stream.
std::unique_ptr<Command> NewHelpCommand();

// "completion" with one child per shell, each writing its script to the output stream.
std::unique_ptr<Command> NewCompletionCommand();

}  // namespace cli
