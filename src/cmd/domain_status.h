// domain status: one domain's state at a glance.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainStatusCmd();

// Fails with "id required" for an empty id, else fetches the status and writes the labelled
// summary lines (table) or the record (json, yaml).
base::Error runDomainStatus(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                            std::string_view id);

}  // namespace cmd
