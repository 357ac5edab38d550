// oxlen-console-dev: the stand-in console server. Flags are described in options.cc (--help).
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "base/context.h"
#include "base/signal_watch.h"
#include "devconsole/data_file.h"
#include "devconsole/options.h"
#include "devconsole/release.h"
#include "devconsole/server.h"
#include "devconsole/store.h"

namespace {

int Fail(const base::Error& err) {
  std::fprintf(stderr, "oxlen-console-dev: %s\n", err.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace devconsole;
  auto opts = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (!opts) return Fail(opts.error());
  if (opts->help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A client that goes away mid-stream must end that stream, not the server.
  signal(SIGPIPE, SIG_IGN);

  StoreOptions store_opts;
  store_opts.auto_approve_polls = opts->auto_approve;
  store_opts.auto_user = opts->auto_user;
  store_opts.ready_after = std::chrono::seconds(opts->ready_after);
  // Declared before the saver and the server, which refer to it, so that it is destroyed after
  // them.
  Store store(store_opts);
  std::unique_ptr<DataSaver> saver;
  if (!opts->data_file.empty()) {
    // Loading comes before the hook is set, so reading the file does not ask for a save of the
    // same data.
    if (base::Error err = LoadDataFile(opts->data_file, store)) return Fail(err);
    saver = std::make_unique<DataSaver>(opts->data_file, store);
    store.SetChangeHook([s = saver.get()] { s->Schedule(); });
  }

  ServerOptions server_opts;
  server_opts.host = opts->host;
  server_opts.port = opts->port;
  server_opts.log_interval = std::chrono::milliseconds(opts->log_interval_ms);
  server_opts.tls_cert = opts->tls_cert;
  server_opts.tls_key = opts->tls_key;
  server_opts.gzip = opts->gzip;
  // A manifest is loaded without --release-version; that flag counts only for a single program.
  if (opts->release_file.ends_with(".json")) {  // a release's manifest, beside its programs
    auto release = LoadReleaseManifest(opts->release_file);
    if (!release) return Fail(release.error());
    server_opts.release = *release;
  } else if (!opts->release_file.empty()) {
    auto release = LoadRelease(opts->release_file, opts->release_version);
    if (!release) return Fail(release.error());
    server_opts.release = Publish(*release);
  }
  DevServer server(store, server_opts);
  // With port 0 the real port is known only from this result, so the address is printed after it.
  auto port = server.Bind();
  if (!port) return Fail(port.error());

  base::Context ctx = base::Context().WithCancel();
  base::SignalWatch watch(ctx);
  bool served = true;
  std::thread serving([&] {
    // Written by this thread and read only after the join, so it needs no lock. The cancel that
    // follows wakes the main thread when serving ends by itself.
    served = server.Run();
    ctx.Cancel();
  });
  std::printf("listening on %s\n", BaseURL(opts->host, *port, !opts->tls_cert.empty()).c_str());
  // Output to a pipe is buffered, so a program waiting for this line would not see it without the
  // flush.
  std::fflush(stdout);
  while (!ctx.Cancelled()) (void)ctx.Sleep(std::chrono::hours(1));
  server.Stop();
  // Joined before the flush, so that Run has returned when the last state is saved. A failed save
  // also makes the exit status 1.
  serving.join();
  if (saver) {
    if (base::Error err = saver->Flush()) return Fail(base::wrap("save data file", err));
  }
  if (!served) return Fail(base::errorf("serving failed"));
  return 0;
}
