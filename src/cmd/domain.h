// The "domain" group and what its commands share: the -o/--output flag.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "cli/command.h"
#include "cmd/session.h"
#include "output/format.h"

namespace cmd {

// "domain" with its persistent --output flag and its children list, get, status, delete, deploy
// and logs, running with the session |s|, which must outlive them.
std::unique_ptr<cli::Command> newDomainCmd(const Session& s);

// The raw text of the "output" flag as |c| sees it (the group's persistent flag); "" when |c|
// has no such flag.
std::string outputFlagText(const cli::Command& c);

// ParseFormat of outputFlagText(c): "" means table; unknown texts fail with ParseFormat's error.
base::Result<output::Format> parseOutputFlag(const cli::Command& c);

}  // namespace cmd
