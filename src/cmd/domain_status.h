// domain status: one domain's state at a glance.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "domain status", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainStatusCmd(const Session& s);

// Fails with "id required" for an empty id, else fetches the status and writes the labelled
// summary lines (table) or the record (json, yaml).
base::Error runDomainStatus(const base::Context& ctx, base::Writer& out, const Session& s,
                            const cli::Command& c, std::string_view id);

}  // namespace cmd
