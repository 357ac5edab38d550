/*
 * Builds the command tree and answers questions about it. AddCommand sets the parent link that the
 * other queries climb: paths, inherited flags, the context and the streams are found by going up
 * from a command. The nearest setting wins, and for the context and streams a process-wide default
 * stands behind the root. Children stay sorted by the name taken from their usage text.
 */
#include "cli/command.h"

#include <unistd.h>

#include <algorithm>

namespace cli {

Command::Command(std::string use_text, std::string short_text, std::string long_text)
    : use(std::move(use_text)),
      short_desc(std::move(short_text)),
      long_desc(std::move(long_text)) {}

Command* Command::AddCommand(std::unique_ptr<Command> child) {
  child->parent_ = this;
  // Names are compared at insertion only, so a later change to the first word of use leaves the
  // order stale. upper_bound puts a duplicate after its equals, and FindChild then returns the one
  // added first.
  std::string name = child->Name();
  auto at = std::upper_bound(children_.begin(), children_.end(), name,
                             [](const std::string& n, const auto& c) { return n < c->Name(); });
  // The pointer stays valid when children_ grows, since only the unique_ptrs move.
  return children_.insert(at, std::move(child))->get();
}

Command* Command::FindChild(std::string_view name) const {
  for (const auto& c : children_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

Command* Command::Root() {
  Command* c = this;
  while (c->parent_) c = c->parent_;
  return c;
}

// Without a space, find gives npos and the whole text is the name; "leaf <id>" gives "leaf".
std::string Command::Name() const { return use.substr(0, use.find(' ')); }

std::string Command::CommandPath() const {
  if (parent_) return parent_->CommandPath() + " " + Name();
  return Name();
}

std::string Command::UseLine() const {
  std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
  if (disable_flags_in_use_line) return line;
  // The help flag counts once InitHelpFlag has added it, so a root shown as "app" becomes "app
  // [flags]".
  if (local_flags_.HasVisible() && line.find("[flags]") == std::string::npos) line += " [flags]";
  return line;
}

bool Command::HasAvailableSubCommands() const {
  return std::any_of(children_.begin(), children_.end(),
                     [](const auto& c) { return c->IsAvailableCommand(); });
}

bool Command::IsAvailableCommand() const {
  if (hidden || help_command_) return false;
  // Recurses down the tree, so a group without a handler whose children are all hidden is itself
  // unavailable.
  return Runnable() || HasAvailableSubCommands();
}

std::vector<Flag*> Command::InheritedFlags() const {
  std::vector<Flag*> out;
  auto seen = [&](const std::string& name) {
    if (local_flags_.Lookup(name) || persistent_flags_.Lookup(name)) return true;
    return std::any_of(out.begin(), out.end(), [&](Flag* f) { return f->name == name; });
  };
  for (const Command* a = parent_; a; a = a->parent_) {
    for (const auto& f : a->persistent_flags_.flags()) {
      if (!seen(f->name)) out.push_back(f.get());
    }
  }
  return out;
}

Flag* Command::LookupIn(const std::function<Flag*(const FlagSet&)>& pick) const {
  // Local flags are tried on this command alone; the climb looks at persistent ones only.
  if (Flag* f = pick(local_flags_)) return f;
  for (const Command* c = this; c; c = c->parent_) {
    if (Flag* f = pick(c->persistent_flags_)) return f;
  }
  return nullptr;
}

Flag* Command::LookupFlag(std::string_view name) const {
  return LookupIn([&](const FlagSet& s) { return s.Lookup(name); });
}

Flag* Command::LookupShorthand(char c) const {
  return LookupIn([&](const FlagSet& s) { return s.ShorthandLookup(c); });
}

const base::Context& Command::Context() const {
  static const base::Context background;
  if (ctx_) return *ctx_;
  return parent_ ? parent_->Context() : background;
}

base::Writer& Command::OutOrStdout() const {
  // Static, so the reference handed out stays valid after the call and all commands share one
  // writer.
  static base::FdWriter stdout_writer(STDOUT_FILENO, "/dev/stdout");
  if (out_) return *out_;
  return parent_ ? parent_->OutOrStdout() : stdout_writer;
}

base::Writer& Command::ErrOrStderr() const {
  static base::FdWriter stderr_writer(STDERR_FILENO, "/dev/stderr");
  if (err_) return *err_;
  return parent_ ? parent_->ErrOrStderr() : stderr_writer;
}

base::Reader& Command::InOrStdin() const {
  static base::FdReader stdin_reader(STDIN_FILENO, "/dev/stdin");
  if (in_) return *in_;
  return parent_ ? parent_->InOrStdin() : stdin_reader;
}

void Command::InitHelpFlag() {
  // The lookup includes inherited flags, so an ancestor's persistent help flag also stops the
  // addition, and a second call does nothing.
  if (LookupFlag("help")) return;
  local_flags_.BoolVar(&help_value_, "help", "h", false, "help for " + Name());
}

}  // namespace cli
