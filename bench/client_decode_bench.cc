// Decoding a list of N domains (default 100,000): straight from memory with DecodeDomainList, then
// through ListDomains from a loopback server, plain and gzip-compressed (the bytes moved beside
// it). Prints time and resident memory figures.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/io.h"
#include "bench_support.h"
#include "client/client.h"
#include "client/records.h"
#include "devconsole/http_gzip.h"

int main(int argc, char** argv) {
  // Text that is not a number gives 0, and the body is then the empty array [].
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string body = bench::DomainListJSON(n);
  std::printf("body: %d domains, %.1f MiB; RSS with the body in memory %.1f MiB\n", n,
              static_cast<double>(body.size()) / (1 << 20), bench::ProcStatusMiB("VmRSS"));

  {
    // The block frees the decoded list before the server runs, so its records are not held during
    // the later measurements.
    base::StringReader in(body);
    const auto start = std::chrono::steady_clock::now();
    auto list = client::DecodeDomainList(in);
    const double secs = bench::SecondsSince(start);
    // The list is still alive here, so RSS covers the body and the records together. Speed is in
    // decimal megabytes: 100 MiB in 1 s prints 105 MB/s.
    std::printf(
        "DecodeDomainList from memory: %zu domains in %.3f s (%.0f MB/s); RSS %.1f MiB, peak %.1f "
        "MiB\n",
        list.ok() ? list->Items.size() : 0, secs, static_cast<double>(body.size()) / 1e6 / secs,
        bench::ProcStatusMiB("VmRSS"), bench::ProcStatusMiB("VmHWM"));
    if (!list.ok()) std::printf("error: %s\n", list.error().message().c_str());
  }

  const std::string gzipped = devconsole::Gzip(body);
  bool gzip = false;  // set between the requests only
  httplib::Server server;
  devconsole::TakeOverCompression(server);
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    if (gzip) res.set_header("Content-Encoding", "gzip");
    res.set_content(gzip ? gzipped : body, "application/json");
  });
  // Binding first makes the port known here; listen_after_bind then blocks its own thread until
  // the server stops.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  for (bool compressed : {false, true}) {
    gzip = compressed;
    const auto start = std::chrono::steady_clock::now();
    // The time covers creating the client, the transfer and the decoding. Client and server share
    // this process, so RSS also counts both served bodies.
    auto list =
        client::New("http://127.0.0.1:" + std::to_string(port), "bench-token").ListDomains({});
    const double secs = bench::SecondsSince(start);
    // The peak is that of the whole process so far and never falls, so it includes the earlier
    // steps.
    std::printf(
        "ListDomains over loopback, %s (%.1f MiB moved): %zu domains in %.3f s; RSS %.1f MiB, "
        "peak %.1f MiB\n",
        compressed ? "gzip" : "plain",
        static_cast<double>((compressed ? gzipped : body).size()) / (1 << 20),
        list.ok() ? list->Items.size() : 0, secs, bench::ProcStatusMiB("VmRSS"),
        bench::ProcStatusMiB("VmHWM"));
    if (!list.ok()) std::printf("error: %s\n", list.error().message().c_str());
  }
  // Makes listen_after_bind return; without it the join would wait forever.
  server.stop();
  thread.join();
  return 0;
}
