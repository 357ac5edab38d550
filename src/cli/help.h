// Help and usage texts of a command, built from the command tree.
#pragma once

#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;

// Writes |c|'s help: its long description (or short one), then its usage (see WriteUsage).
// Returns the writer's error.
base::Error WriteHelp(const Command& c, base::Writer& w);

// Writes |c|'s usage: usage lines, available subcommands, examples, own flags ("Flags:"),
// inherited persistent flags ("Global Flags:") and, for groups, the pointer to per-command help.
base::Error WriteUsage(const Command& c, base::Writer& w);

}  // namespace cli
