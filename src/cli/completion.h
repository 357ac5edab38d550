// Shell completion: the scripts for each shell, and the hidden command they call, which answers
// from the command tree alone (no network, no files, no pre-run hook).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/block_buffer.h"
#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;

// The hidden command the scripts run: "<program> __complete <words...>".
inline constexpr std::string_view kCompleteCommandName = "__complete";

// What a command's completer (Command::complete_args) offers for the positional argument under
// the cursor, held as the lines the completion helper prints. A value is taken only when it
// begins with the word typed so far, could stand on a command line as it is (a shell would not
// split, expand or quote it) and does not begin with "-", where it would read as a flag; so a
// long list costs no more than what is offered. Not thread-safe.
class ArgumentOffers {
 public:
  explicit ArgumentOffers(std::string_view word) : word_(word) {}

  // True when |value| would be taken.
  bool Accepts(std::string_view value) const;
  // Takes |value|, when Accepts it, described by the first line of |description| with its
  // unprintable runes made spaces. Returns the value as held here, valid until Clear or the end
  // of this object; nothing when the value was not taken.
  std::optional<std::string_view> Offer(std::string_view value, std::string_view description = "");
  // Takes back every value taken: the completer could not tell after all.
  void Clear() { lines_.Clear(); }

  // The lines taken, each "value" or "value\tdescription" and a newline, in the order offered.
  const base::BlockBuffer& lines() const { return lines_; }

 private:
  std::string word_;
  base::BlockBuffer lines_;
};

// Writes the candidates for the last of |words| (the words after the program name, the last one
// being the word under the cursor, possibly ""), one per line: "value" or "value\tdescription",
// already filtered by that word's prefix. Positional arguments get what the command's
// complete_args offers (see ArgumentOffers); descriptions are cut to one printable line. When the
// word is the value of a flag that names a file (Flag::path_value, also as "--name=value"), writes
// the single line ":files" instead, asking the shell for file names; other free-text values get
// nothing. Returns the writer's error.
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
