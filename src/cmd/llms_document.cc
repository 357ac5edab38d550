#include "cmd/llms_document.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string_view>

#include "base/utf8.h"
#include "version/build_version.h"

namespace cmd {
namespace {

// Passes every piece to the destination in one write and keeps the first error: once a write
// has failed, later pieces are dropped, so a closed pipe ends the output cleanly.
class errWriter {
 public:
  explicit errWriter(base::Writer& w) : w_(w) {}

  // Writes |format| with each "%s" replaced by the next of |args|, unless an error is held.
  void printf(std::string_view format, std::initializer_list<std::string_view> args = {}) {
    if (err_) return;
    std::string text;
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); i++) {
      if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && arg != args.end()) {
        text += *arg++;
        i++;
      } else {
        text += format[i];
      }
    }
    err_ = w_.Write(text);
  }

  const base::Error& err() const { return err_; }

 private:
  base::Writer& w_;
  base::Error err_;
};

// One flag line waiting to be written, sorted by the flag's long name.
struct row {
  std::string name;
  std::string line;
};

std::string trimmed(std::string_view s) { return std::string(base::TrimSpace(s)); }

bool isVisibleFlag(const cli::Flag& f) { return !f.hidden && f.name != "help"; }

// The framework adds "help" and "completion" to every tree; they say nothing about this program.
bool isVisibleCommand(const cli::Command& c) {
  return !c.hidden && c.Name() != "help" && c.Name() != "completion";
}

bool hasVisibleFlags(const std::vector<const cli::Flag*>& flags) {
  return std::any_of(flags.begin(), flags.end(),
                     [](const cli::Flag* f) { return isVisibleFlag(*f); });
}

std::vector<const cli::Flag*> flagsOf(const cli::FlagSet& set) {
  std::vector<const cli::Flag*> out;
  for (const auto& f : set.flags()) out.push_back(f.get());
  return out;
}

// The local flags and the persistent flags that |c| declares itself, without inherited ones.
std::vector<const cli::Flag*> ownFlags(const cli::Command& c) {
  std::vector<const cli::Flag*> out = flagsOf(c.LocalFlags());
  for (const cli::Flag* f : flagsOf(c.PersistentFlags())) out.push_back(f);
  return out;
}

std::string flagTypeLabel(std::string_view type_name) {
  return type_name == "bool" ? "" : std::string(type_name);
}

std::string formatFlag(const cli::Flag& f) {
  std::string line = "`--" + f.name;
  line += f.shorthand.empty() ? "`" : "` (`-" + f.shorthand + "`)";
  if (std::string label = flagTypeLabel(f.value->Type()); !label.empty())
    line += " *" + label + "*";
  if (std::string usage = trimmed(f.usage); !usage.empty()) line += ": " + usage;
  std::string def = trimmed(f.def_value);
  if (!def.empty() && def != "false" && def != "0" && def != "[]")
    line += " (default `" + def + "`)";
  return line;
}

void writeFlags(errWriter& w, const std::vector<const cli::Flag*>& flags) {
  std::vector<row> rows;
  for (const cli::Flag* f : flags) {
    if (isVisibleFlag(*f)) rows.push_back({f->name, formatFlag(*f)});
  }
  std::sort(rows.begin(), rows.end(), [](const row& a, const row& b) { return a.name < b.name; });
  for (const row& r : rows) w.printf("- %s\n", {r.line});
}

// Children are kept sorted by name by the framework.
std::vector<const cli::Command*> visibleSubcommands(const cli::Command& c) {
  std::vector<const cli::Command*> out;
  for (const auto& child : c.Commands()) {
    if (isVisibleCommand(*child)) out.push_back(child.get());
  }
  return out;
}

void walkCommands(const cli::Command& c, const std::function<void(const cli::Command&)>& visit) {
  for (const cli::Command* child : visibleSubcommands(c)) {
    visit(*child);
    walkCommands(*child, visit);
  }
}

std::string firstLine(std::string_view s) { return trimmed(s.substr(0, s.find('\n'))); }

// The framework's usage line, except that only visible local flags earn " [flags]": a
// persistent flag never does, nor does the help flag, which only the running command carries.
std::string usageLine(const cli::Command& c) {
  std::string line = c.Parent() ? c.Parent()->CommandPath() + " " + c.use : c.use;
  if (!c.disable_flags_in_use_line && hasVisibleFlags(flagsOf(c.LocalFlags())) &&
      line.find("[flags]") == std::string::npos) {
    line += " [flags]";
  }
  return line;
}

void writeCommandSection(errWriter& w, const cli::Command& c) {
  w.printf("### `%s`\n\n", {c.CommandPath()});
  if (!c.short_desc.empty()) w.printf("%s\n\n", {c.short_desc});
  std::string long_desc = trimmed(c.long_desc);
  if (!long_desc.empty() && long_desc != trimmed(c.short_desc)) w.printf("%s\n\n", {long_desc});
  w.printf("**Usage:** `%s`\n\n", {usageLine(c)});
  std::vector<const cli::Command*> subs = visibleSubcommands(c);
  if (!subs.empty()) {
    w.printf("**Subcommands:**\n\n");
    for (const cli::Command* s : subs) {
      std::string summary = firstLine(s->short_desc);
      if (summary.empty()) {
        w.printf("- `%s`\n", {s->CommandPath()});
      } else {
        w.printf("- `%s` — %s\n", {s->CommandPath(), summary});
      }
    }
    w.printf("\n");
  }
  std::vector<const cli::Flag*> flags = ownFlags(c);
  if (hasVisibleFlags(flags)) {
    w.printf("**Flags:**\n\n");
    writeFlags(w, flags);
    w.printf("\n");
  }
  if (std::string example = trimmed(c.example); !example.empty()) {
    w.printf("**Examples:**\n\n```\n%s\n```\n\n", {example});
  }
}

}  // namespace

std::vector<std::string> commandPaths(const cli::Command& root) {
  std::vector<std::string> paths;
  walkCommands(root, [&](const cli::Command& c) { paths.push_back(c.CommandPath()); });
  return paths;
}

base::Error writeLLMsDoc(base::Writer& dest, const cli::Command& root) {
  errWriter w(dest);
  w.printf("# %s\n\n", {root.Name()});
  if (!root.short_desc.empty()) w.printf("> %s\n\n", {root.short_desc});
  if (!root.long_desc.empty() && root.long_desc != root.short_desc) {
    w.printf("%s\n\n", {trimmed(root.long_desc)});
  }
  w.printf("- **Version:** `%s`\n", {version::Version});
  w.printf("- **Platform:** `%s/%s`\n", {version::kOS, version::kArch});
  w.printf("- **Generated by:** `%s llms`\n\n", {root.Name()});
  std::vector<const cli::Flag*> global = flagsOf(root.PersistentFlags());
  if (hasVisibleFlags(global)) {
    w.printf("## Global flags\n\n");
    writeFlags(w, global);
    w.printf("\n");
  }
  w.printf("## Command index\n\n");
  for (const std::string& path : commandPaths(root)) w.printf("- `%s`\n", {path});
  w.printf("\n## Commands\n\n");
  walkCommands(root, [&](const cli::Command& c) { writeCommandSection(w, c); });
  return w.err();
}

}  // namespace cmd
