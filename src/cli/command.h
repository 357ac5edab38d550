// The command tree: one Command per command word, with its texts, flags, argument rule and
// handler. The tree is the single table that dispatch, help, completion and the agent document
// read. command.cc builds and queries the tree; command_dispatch.cc runs one invocation on it
// (Execute, Find).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/flags.h"

namespace cli {

// A value that shell completion offers for the word under the cursor.
struct Completion {
  std::string value;
  std::string description;  // shown beside the value by shells that show descriptions; "" for none
};

class ArgumentOffers;

// One command. Configure the public fields and flags, link commands with AddCommand, then call
// Execute on the root. A parent owns its children. Not thread-safe.
class Command {
 public:
  // Runs the command with its positional arguments; the error is the invocation's result.
  using Handler = std::function<base::Error(Command&, const std::vector<std::string>&)>;
  // Runs before a handler; it has no result and cannot fail the command.
  using Hook = std::function<void(Command&)>;
  // Offers values for the next positional argument, given the ones before it, to the offers
  // (completion.h), which keep only those that fit the word under the cursor. It runs on a key
  // press: it must be quick, print nothing and take back its offers when it cannot tell.
  using ArgsCompleter =
      std::function<void(Command&, const std::vector<std::string>&, ArgumentOffers&)>;

  explicit Command(std::string use, std::string short_desc = "", std::string long_desc = "");
  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;

  std::string use;                   // usage text: the name first, then argument placeholders
  std::string short_desc;            // one-line description
  std::string long_desc;             // longer description for help ("" for none)
  std::string example;               // example lines ("" for none)
  bool hidden = false;               // left out of listings and suggestions
  std::optional<size_t> exact_args;  // exactly this many positional arguments, when set
  Handler run;                       // empty for a group: running it shows its help
  Hook persistent_pre_run;      // runs before the handler of this command and of its descendants
  ArgsCompleter complete_args;  // values for positional arguments; empty: none offered
  bool silence_errors = false;  // kept for the tree's record; the framework never prints errors
  bool silence_usage = false;   // kept for the tree's record; the framework never prints usage
  bool disable_flags_in_use_line = false;  // UseLine never gets " [flags]"

  // Adds |child| under this command, keeping children sorted by name. Returns the child.
  Command* AddCommand(std::unique_ptr<Command> child);
  // Children sorted by name (byte order).
  const std::vector<std::unique_ptr<Command>>& Commands() const { return children_; }
  // The child named |name| exactly, or nullptr.
  Command* FindChild(std::string_view name) const;
  Command* Parent() const { return parent_; }
  Command* Root();

  // The first word of the usage text.
  std::string Name() const;
  // Names from the root down to this command, joined by spaces ("oxlen-console domain logs").
  std::string CommandPath() const;
  // Parent path + " " + use (use alone for the root), plus " [flags]" when this command has a
  // visible local non-persistent flag, the line has no "[flags]" yet and flags are not disabled.
  std::string UseLine() const;
  // True when the command has a handler.
  bool Runnable() const { return static_cast<bool>(run); }
  // True when a child is available (see IsAvailableCommand).
  bool HasAvailableSubCommands() const;
  // True when the command is not hidden, is not the framework's help command, and is runnable
  // or has available children. Only such commands are suggested and listed.
  bool IsAvailableCommand() const;

  // A new T owned by this command, alive as long as the command: the record that its flags are
  // bound to lives here, apart from the handler, which may be replaced.
  template <typename T>
  T* Own() {
    auto p = std::make_shared<T>();
    owned_.push_back(p);
    return p.get();
  }

  // Flags that only this command accepts.
  FlagSet& LocalFlags() { return local_flags_; }
  const FlagSet& LocalFlags() const { return local_flags_; }
  // Flags that this command declares for itself and all its descendants.
  FlagSet& PersistentFlags() { return persistent_flags_; }
  const FlagSet& PersistentFlags() const { return persistent_flags_; }
  // The ancestors' persistent flags, nearest ancestor first, without names this command or a
  // nearer ancestor already declares.
  std::vector<Flag*> InheritedFlags() const;
  // The flag |name| as this command sees it: local, own persistent, then inherited; or nullptr.
  Flag* LookupFlag(std::string_view name) const;
  // The flag with shorthand |c| as this command sees it, in the same order; or nullptr.
  Flag* LookupShorthand(char c) const;

  // The command's context: the one set on it, else its parent's, else the background context.
  // The framework never cancels it.
  const base::Context& Context() const;
  void SetContext(base::Context ctx) { ctx_ = std::move(ctx); }

  // Streams. Unset ones fall back to the parent's, then to the process's standard streams
  // ("/dev/stdout", "/dev/stderr", stdin). The caller keeps set streams alive.
  void SetOut(base::Writer* w) { out_ = w; }
  void SetErr(base::Writer* w) { err_ = w; }
  void SetIn(base::Reader* r) { in_ = r; }
  base::Writer& OutOrStdout() const;
  base::Writer& ErrOrStderr() const;
  base::Reader& InOrStdin() const;

  // Runs one invocation from this (root) command with the words after the program name: finds
  // the command, parses flags, shows help, checks the argument rule, runs the nearest
  // persistent pre-run hook and the handler. Returns the first error; never prints it.
  base::Error Execute(const std::vector<std::string>& args);

  // Finds the command named by the leading words of |args| from this command down and returns
  // it with |args| minus the command words. Fails with "unknown command %q for %q%s" when this
  // is a root group without an argument rule and a word is left that names no command.
  base::Result<std::pair<Command*, std::vector<std::string>>> Find(
      const std::vector<std::string>& args);

  // Writes this command's help to OutOrStdout().
  base::Error Help();

  // Adds the framework's "help" flag to this command's local flags unless it has one.
  void InitHelpFlag();
  // Adds the framework's help and completion commands (and the hidden completion helper) under
  // this root once; Execute does it first. Generators that walk the whole tree call it too.
  void InitDefaultCommands();

 private:
  Flag* LookupIn(const std::function<Flag*(const FlagSet&)>& pick) const;
  base::Error ExecuteFound(const std::vector<std::string>& args);

  Command* parent_ = nullptr;
  std::vector<std::unique_ptr<Command>> children_;
  FlagSet local_flags_;
  FlagSet persistent_flags_;
  std::optional<base::Context> ctx_;
  base::Writer* out_ = nullptr;
  base::Writer* err_ = nullptr;
  base::Reader* in_ = nullptr;
  bool help_command_ = false;  // this is the framework's help command
  bool help_value_ = false;    // bound to the framework's help flag
  std::vector<std::shared_ptr<void>> owned_;
};

}  // namespace cli
