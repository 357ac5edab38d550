// domain get: one domain's record.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"
#include "cmd/session.h"

namespace cmd {

// "domain get", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainGetCmd(const Session& s);

// Fails with "id required" for an empty id, else fetches the domain and writes it as JSON when -o
// asks for json, as YAML otherwise.
base::Error runDomainGet(const base::Context& ctx, base::Writer& out, const Session& s,
                         const cli::Command& c, std::string_view id);

}  // namespace cmd
