// domain list: the signed-in user's domains as a table, JSON or YAML.
#pragma once

#include <memory>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainListCmd();

// Lists the domains and renders them as a table (ages from |clock|), JSON or YAML. The output
// flag is judged only after the list was fetched. Returns the first error: login, request,
// output flag, or the writer's.
base::Error runDomainList(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                          const base::Clock& clock = base::SystemClock());

}  // namespace cmd
