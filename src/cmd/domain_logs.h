// domain logs: a domain's log stream, copied to the output as it arrives.
#pragma once

#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"
#include "client/client.h"
#include "cmd/session.h"

namespace cmd {

// "domain logs", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newDomainLogsCmd(const Session& s);

// Streams the logs of |id| to |out| while SIGINT, SIGTERM and SIGHUP only cancel the stream. A
// cancelled stream is success; other failures read "fetch logs: <cause>".
base::Error runDomainLogs(const base::Context& ctx, base::Writer& out, const Session& s,
                          std::string_view id, const client::LogsOptions& opts);

}  // namespace cmd
