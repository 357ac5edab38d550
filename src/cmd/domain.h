// The handlers of the "domain" group's read, delete and logs commands, callable without the
// command line so that tests can give them their own streams, clock and context.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/client.h"
#include "output/format.h"

namespace cmd {

// The raw text of the "output" flag as |c| sees it (the group's persistent flag); "" when |c|
// has no such flag.
std::string outputFlagText(const cli::Command& c);

// ParseFormat of outputFlagText(c): "" means table; unknown texts fail with ParseFormat's error.
base::Result<output::Format> parseOutputFlag(const cli::Command& c);

// "domain list": lists the domains and renders them as a table (ages from |clock|), JSON or YAML.
// The output flag is judged only after the list was fetched. Returns the first error: login,
// request, output flag, or the writer's.
base::Error runDomainList(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                          const base::Clock& clock = base::SystemClock());

// "domain get": fails with "id required" for an empty id, else fetches the domain and writes it
// as JSON when -o asks for json, as YAML otherwise.
base::Error runDomainGet(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                         std::string_view id);

// "domain status": fails with "id required" for an empty id, else fetches the status and writes
// the labelled summary lines (table) or the record (json, yaml).
base::Error runDomainStatus(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                            std::string_view id);

// Writes |prompt| to |out| (a failed write is ignored) and reads one line from |in|; true when
// the trimmed, lower-cased line is "y" or "yes". End of input is no, and so is a line longer than
// 4096 bytes, of which no more than one byte over is read; read errors are returned.
base::Result<bool> confirm(base::Writer& out, base::Reader& in, std::string_view prompt);

// "domain delete": fetches the domain (also with |yes|), asks unless |yes|, deletes it and writes
// "Deleting <name> (id=<id>)…". A declined prompt writes "Aborted." and succeeds. Those lines
// are written on a best-effort basis: their write errors do not fail the command.
base::Error runDomainDelete(const base::Context& ctx, base::Writer& out, base::Reader& in,
                            const cli::Command& c, std::string_view id, bool yes);

// "domain logs": streams the logs of |id| to |out| while SIGINT, SIGTERM and SIGHUP only cancel
// the stream. A cancelled stream is success; other failures read "fetch logs: <cause>".
base::Error runDomainLogs(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                          std::string_view id, const client::LogsOptions& opts);

// How long completion waits for the console's list of domains, unless the environment says.
inline constexpr auto kCompletionTimeout = std::chrono::milliseconds(1500);

// The wait of completion for |setting|, the value of OXLEN_COMPLETION_TIMEOUT_MS: that many
// milliseconds when it is a positive decimal number, else kCompletionTimeout.
std::chrono::milliseconds completionTimeout(const char* setting);

// Completion of the id argument of get, status, delete and logs: the ids of the signed-in user's
// domains, each described as "name (namespace, phase)". Offers nothing when signed out, or when
// the console gives no good list within completionTimeout. Never prompts or prints.
std::vector<cli::Completion> completeDomainIDs(cli::Command& c,
                                               const std::vector<std::string>& args);

// Completion of the name argument of deploy: the names of the existing domains, each once, under
// the same rules as completeDomainIDs.
std::vector<cli::Completion> completeDomainNames(cli::Command& c,
                                                 const std::vector<std::string>& args);

}  // namespace cmd
