// The "domain" group and what its commands share: the -o/--output flag.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "cli/command.h"
#include "output/format.h"

namespace cmd {

// "domain" with its persistent --output flag and its children list, get, status, delete, deploy
// and logs.
std::unique_ptr<cli::Command> newDomainCmd();

// The raw text of the "output" flag as |c| sees it (the group's persistent flag); "" when |c|
// has no such flag.
std::string outputFlagText(const cli::Command& c);

// ParseFormat of outputFlagText(c): "" means table; unknown texts fail with ParseFormat's error.
base::Result<output::Format> parseOutputFlag(const cli::Command& c);

}  // namespace cmd
