/*
 * Builds the help and usage text of one command and sends it to a writer. WriteHelp writes the
 * description, then calls WriteUsage, which collects the sections that apply and joins them into a
 * single write. FlagBlock lays out both the own and the inherited flags, taking the type word from
 * FlagTypeWord and the default from FlagDefaultSuffix.
 */
#include "cli/help.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {
namespace {

// "(default ...)" is shown only when the default says something.
bool DefaultIsZero(const Flag& f) {
  const std::string& d = f.def_value;
  return d.empty() || d == "0" || d == "false" || d == "[]";
}

// One aligned block of flag lines, sorted by name, hidden flags left out.
std::string FlagBlock(std::vector<Flag*> flags) {
  std::sort(flags.begin(), flags.end(), [](Flag* a, Flag* b) { return a->name < b->name; });
  std::vector<std::pair<std::string, std::string>> rows;
  size_t width = 0;
  for (Flag* f : flags) {
    if (f->hidden) continue;
    // Both prefixes are eight characters long with a one-character shorthand, so long names line
    // up with or without one.
    std::string left =
        f->shorthand.empty() ? "      --" + f->name : "  -" + f->shorthand + ", --" + f->name;
    if (std::string t = FlagTypeWord(*f); !t.empty()) left += " " + t;
    std::string right = f->usage + FlagDefaultSuffix(*f);
    width = std::max(width, left.size());
    rows.emplace_back(std::move(left), std::move(right));
  }
  std::string out;
  for (auto& [left, right] : rows) {
    // Pads to the widest left part plus three spaces. With "  -n, --name string" (19 bytes) and "
    // --count int" (17), the second gets 19 - 17 + 3 = 5 spaces.
    out += left + std::string(width - left.size() + 3, ' ') + right + "\n";
  }
  return out;
}

// The help command is listed by its name even when IsAvailableCommand is false for it.
bool Listed(const Command& c) { return c.IsAvailableCommand() || c.Name() == "help"; }

}  // namespace

std::string FlagTypeWord(const Flag& f) {
  std::string_view t = f.value->Type();
  if (t == "bool") return "";
  if (t == "stringSlice") return "strings";
  return std::string(t);
}

std::string FlagDefaultSuffix(const Flag& f) {
  if (DefaultIsZero(f)) return "";
  return f.value->Type() == "string" ? " (default \"" + f.def_value + "\")"
                                     : " (default " + f.def_value + ")";
}

std::vector<Flag*> OwnFlags(const Command& c) {
  std::vector<Flag*> out;
  for (const auto& f : c.LocalFlags().flags()) out.push_back(f.get());
  for (const auto& f : c.PersistentFlags().flags()) out.push_back(f.get());
  return out;
}

base::Error WriteUsage(const Command& c, base::Writer& w) {
  std::vector<std::string> sections;
  std::string usage = "Usage:\n  " + c.UseLine() + "\n";
  if (c.HasAvailableSubCommands()) usage += "  " + c.CommandPath() + " [command]\n";
  sections.push_back(usage);
  if (!c.example.empty()) sections.push_back("Examples:\n" + c.example + "\n");
  if (c.HasAvailableSubCommands()) {
    // Names get at least 11 columns, and a longer listed name widens the column for all. "help" is
    // followed by 11 - 4 + 1 = 8 spaces.
    size_t pad = 11;
    for (const auto& s : c.Commands()) {
      if (Listed(*s)) pad = std::max(pad, s->Name().size());
    }
    std::string list = "Available Commands:\n";
    for (const auto& s : c.Commands()) {
      if (!Listed(*s)) continue;
      std::string name = s->Name();
      list += "  " + name + std::string(pad - name.size() + 1, ' ') + s->short_desc + "\n";
    }
    sections.push_back(list);
  }
  // An empty block means there is no visible flag, and then the heading is left out too.
  if (std::string own = FlagBlock(OwnFlags(c)); !own.empty()) sections.push_back("Flags:\n" + own);
  if (std::string global = FlagBlock(c.InheritedFlags()); !global.empty()) {
    sections.push_back("Global Flags:\n" + global);
  }
  if (c.HasAvailableSubCommands()) {
    sections.push_back("Use \"" + c.CommandPath() +
                       " [command] --help\" for more information about a command.\n");
  }
  std::string text;
  for (size_t i = 0; i < sections.size(); i++) {
    // Each section ends in a newline, so one more leaves a blank line between them.
    if (i) text += "\n";
    text += sections[i];
  }
  return w.Write(text);
}

base::Error WriteHelp(const Command& c, base::Writer& w) {
  std::string desc = c.long_desc.empty() ? c.short_desc : c.long_desc;
  while (!desc.empty() && std::isspace(static_cast<unsigned char>(desc.back()))) desc.pop_back();
  if (!desc.empty()) {
    if (base::Error err = w.Write(desc + "\n\n")) return err;
  }
  return WriteUsage(c, w);
}

}  // namespace cli
