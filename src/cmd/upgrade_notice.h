// The daily upgrade notice, run by the root's pre-run hook before every handler.
#pragma once

#include "cli/command.h"

namespace cmd {

// Tells the user on |c|'s error stream when a newer release exists, at most once a day, unless
// |c| is exempt. Never fails and never writes to the output stream.
void RunUpgradeNotice(cli::Command& c);

}  // namespace cmd
