// Help and usage texts of a command, built from the command tree.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;
struct Flag;

// Writes |c|'s help: its long description (or short one), then its usage (see WriteUsage).
// Returns the writer's error.
base::Error WriteHelp(const Command& c, base::Writer& w);

// Writes |c|'s usage: usage lines, available subcommands, examples, own flags ("Flags:"),
// inherited persistent flags ("Global Flags:") and, for groups, the pointer to per-command help.
base::Error WriteUsage(const Command& c, base::Writer& w);

// The flags |c| declares itself, local then persistent, each in registration order.
std::vector<Flag*> OwnFlags(const Command& c);

// The value word shown after a flag's name: its type, "strings" for a list, "" for a bool.
std::string FlagTypeWord(const Flag& f);

// What follows a flag's usage text: " (default 100)", " (default \"cli\")" for a string, or ""
// when the default is empty, zero, false or an empty list.
std::string FlagDefaultSuffix(const Flag& f);

}  // namespace cli
