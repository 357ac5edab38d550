// Decoding a list of N domains (default 100,000): straight from memory with DecodeDomainList, then
// through ListDomains from a loopback server. Prints time and resident memory figures.
#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/io.h"
#include "bench_support.h"
#include "client/client.h"
#include "client/records.h"

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
  const std::string body = bench::DomainListJSON(n);
  std::printf("body: %d domains, %.1f MiB; RSS with the body in memory %.1f MiB\n", n,
              static_cast<double>(body.size()) / (1 << 20), bench::ProcStatusMiB("VmRSS"));

  {
    base::StringReader in(body);
    const auto start = std::chrono::steady_clock::now();
    auto list = client::DecodeDomainList(in);
    const double secs = bench::SecondsSince(start);
    std::printf(
        "DecodeDomainList from memory: %zu domains in %.3f s (%.0f MB/s); RSS %.1f MiB, peak %.1f "
        "MiB\n",
        list.ok() ? list->Items.size() : 0, secs, static_cast<double>(body.size()) / 1e6 / secs,
        bench::ProcStatusMiB("VmRSS"), bench::ProcStatusMiB("VmHWM"));
    if (!list.ok()) std::printf("error: %s\n", list.error().message().c_str());
  }

  httplib::Server server;
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  {
    const auto start = std::chrono::steady_clock::now();
    auto list =
        client::New("http://127.0.0.1:" + std::to_string(port), "bench-token").ListDomains({});
    const double secs = bench::SecondsSince(start);
    std::printf("ListDomains over loopback: %zu domains in %.3f s; RSS %.1f MiB, peak %.1f MiB\n",
                list.ok() ? list->Items.size() : 0, secs, bench::ProcStatusMiB("VmRSS"),
                bench::ProcStatusMiB("VmHWM"));
    if (!list.ok()) std::printf("error: %s\n", list.error().message().c_str());
  }
  server.stop();
  thread.join();
  return 0;
}
