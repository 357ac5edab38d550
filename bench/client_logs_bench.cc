// Log pass-through: a loopback server streams N MiB of log lines (default 1024) and
// StreamDomainLogs copies them to /dev/null, plain and then gzip-compressed (each 64 KiB block a
// gzip member, compressed once). Prints throughput, bytes moved and peak RSS.
// With --serve it only runs the server, prints its URL and serves until stdin closes, so that
// another client (curl -sN) can be measured against the same stream.
#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "bench_support.h"
#include "client/client.h"
#include "devconsole/http_gzip.h"

int main(int argc, char** argv) {
  bool serve_only = false;
  int64_t mib = 1024;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) {
      serve_only = true;
    } else {
      mib = std::atoll(argv[i]);
    }
  }
  const int64_t total = mib << 20;
  const std::string block = bench::LogBlock();
  const std::string gzipped = devconsole::Gzip(block);
  bool gzip = false;  // set between the requests only

  httplib::Server server;
  devconsole::TakeOverCompression(server);
  server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
    auto sent = std::make_shared<int64_t>(0);
    if (gzip) res.set_header("Content-Encoding", "gzip");
    res.set_chunked_content_provider("text/plain", [&, sent](size_t, httplib::DataSink& sink) {
      if (*sent >= total) {
        sink.done();
        return true;
      }
      *sent += static_cast<int64_t>(block.size());
      const std::string& piece = gzip ? gzipped : block;
      return sink.write(piece.data(), piece.size());
    });
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const std::string url = "http://127.0.0.1:" + std::to_string(port);

  if (serve_only) {
    std::cout << url << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
  } else {
    for (bool compressed : {false, true}) {
      gzip = compressed;
      const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
      base::FdWriter out(devnull, "/dev/null");
      const double rss_before = bench::ProcStatusMiB("VmRSS");
      const auto start = std::chrono::steady_clock::now();
      base::Error err =
          client::New(url, "bench-token").StreamDomainLogs({}, "d1", out, {.Follow = true});
      const double secs = bench::SecondsSince(start);
      close(devnull);
      if (err) std::cerr << "error: " << err.message() << "\n";
      const double moved = static_cast<double>(compressed ? gzipped.size() : block.size()) /
                           static_cast<double>(block.size()) * static_cast<double>(mib);
      std::printf(
          "logs pass-through, %s (%.0f MiB moved): %lld MiB in %.2f s = %.0f MB/s; RSS before "
          "%.1f MiB, peak %.1f MiB\n",
          compressed ? "gzip" : "plain", moved, static_cast<long long>(mib), secs,
          static_cast<double>(total) / 1e6 / secs, rss_before, bench::ProcStatusMiB("VmHWM"));
    }
  }
  server.stop();
  thread.join();
  return 0;
}
