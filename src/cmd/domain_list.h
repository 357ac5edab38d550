// domain list: the signed-in user's domains as a table, JSON or YAML.
#pragma once

#include <memory>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "domain list", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainListCmd(const Session& s);

// Lists the domains and renders them as a table (ages from the session's clock), JSON or YAML. The
// output flag is judged only after the list was fetched. Returns the first error: login, request,
// output flag, or the writer's.
base::Error runDomainList(const base::Context& ctx, base::Writer& out, const Session& s,
                          const cli::Command& c);

}  // namespace cmd
