// domain get: one domain's record.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainGetCmd();

// Fails with "id required" for an empty id, else fetches the domain and writes it as JSON when -o
// asks for json, as YAML otherwise.
base::Error runDomainGet(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                         std::string_view id);

}  // namespace cmd
