/*
 * Turns the flags and the id of one command line into a log request, then copies the answer to the
 * output until the stream ends, fails or is cancelled.
 */
#include "cmd/domain_logs.h"

#include <string>
#include <vector>

#include "base/signal_watch.h"
#include "client/client.h"
#include "cmd/domain_completion.h"
#include "cmd/session.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainLogsCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "logs <id>", "Print a domain's container logs",
      "Print logs from a DomainDeployment's pod.\n\nBy default, prints the most recent lines and "
      "exits. Use -f to stream\nlive until Ctrl-C. The operator runs a single main container "
      "named\n\"domain\" per pod; for sidecars (e.g. promtail on logged workloads) use\n-c "
      "<container>.");
  c->exact_args = 1;
  c->complete_args = completeDomainIDs(s);
  // Each flag writes straight into the request options.
  auto* opts = c->Own<client::LogsOptions>();
  cli::FlagSet& fs = c->LocalFlags();
  fs.BoolVar(&opts->Follow, "follow", "f", false, "stream logs live (Ctrl-C to stop)");
  fs.IntVar(&opts->Tail, "tail", "", 100, "lines to seed with (max 10000)");
  fs.StringVar(&opts->Since, "since", "", "", "start from N ago (e.g. 5m, 1h)");
  fs.StringVar(&opts->Container, "container", "c", "", "container name (default: domain)");
  fs.BoolVar(&opts->Previous, "previous", "", false, "logs from the last crashed container");
  // args[0] relies on exact_args = 1 above, which refuses a call without an id. opts is a plain
  // pointer to options that the command owns.
  c->run = [opts, &s](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainLogs(self.Context(), self.OutOrStdout(), s, args[0], *opts);
  };
  return c;
}

base::Error runDomainLogs(const base::Context& ctx, base::Writer& out, const Session& s,
                          std::string_view id, const client::LogsOptions& opts) {
  // An error from here goes back without the "fetch logs" prefix, so a missing login reads as
  // plain "not logged in".
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  // Ctrl-C, SIGTERM and SIGHUP end a followed stream quietly instead of killing the process; the
  // watch is undone when this scope ends.
  const base::Context streamCtx = ctx.WithCancel();
  base::SignalWatch watch(streamCtx);
  base::Error err = ac->client.StreamDomainLogs(streamCtx, id, out, opts);
  // Once the context is done, an error counts as the result of the cancel and is dropped, whether
  // a signal or the caller's ctx caused it. While it is still live, a refused connection, for
  // example, is reported.
  if (err && !streamCtx.Done()) return base::wrap("fetch logs", err);
  return base::Error();
}

}  // namespace cmd
