// Shell completion: the scripts for each shell, and the hidden command they call, which answers
// from the command tree alone (no network, no files, no pre-run hook).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;

// The hidden command the scripts run: "<program> __complete <words...>".
inline constexpr std::string_view kCompleteCommandName = "__complete";

// Writes the candidates for the last of |words| (the words after the program name, the last one
// being the word under the cursor, possibly ""), one per line: "value" or "value\tdescription",
// already filtered by that word's prefix. Positional arguments get what the command's
// complete_args offers (values a shell would have to quote are left out); descriptions are cut
// to one printable line. When the word is the value of a flag that names a file (Flag::path_value,
// also as "--name=value"), writes the single line ":files" instead, asking the shell for file
// names; other free-text values get nothing. Returns the writer's error.
base::Error WriteCompletions(Command& root, const std::vector<std::string>& words,
                             base::Writer& out);

// The hidden "__complete" command: writes WriteCompletions of its arguments to its output.
// Dispatch hands it the words unparsed and runs no pre-run hook for it.
std::unique_ptr<Command> NewCompleteCommand();

// Writes the completion script of |root| for |shell| ("bash", "zsh", "fish" or "powershell")
// to |out|. The script completes subcommands, flags and fixed flag values by calling the hidden
// command. Returns the writer's error; an unknown shell writes nothing and fails.
base::Error WriteCompletionScript(Command& root, std::string_view shell, base::Writer& out);

}  // namespace cli
