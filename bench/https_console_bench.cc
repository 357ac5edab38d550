// The console of the https benchmark (bench/https.sh): a keep-alive TLS server on 127.0.0.1 that
// counts the connections its requests arrive on. Usage: https_console_bench CERT KEY DOWNLOAD_MIB
// Prints its URL, the SHA-256 of the download and the per mille of the log stream's bytes that
// move gzip-compressed, then serves until standard input closes.
//   GET /api/v1/cli/latest          404 (no release) until /bench/release, then a manifest
//   GET /api/v1/domains             10 domains
//   GET /api/v1/domains/<N>/logs    N MiB of log lines in 64 KiB chunks; <N>z: the same
//                                   gzip-compressed (each chunk a member, compressed once)
//   GET /dl/oxlen                   DOWNLOAD_MIB MiB of fixed pseudo-random bytes
//   GET /bench/connections          connections seen since the last call (this one excluded)
//   GET /bench/release              answer the release request with the manifest from now on
#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "base/sha256.h"
#include "bench_support.h"
#include "devconsole/http_gzip.h"

namespace {

// 1 MiB of pseudo-random bytes (xorshift), the download's repeating unit.
std::string BinaryBlock() {
  std::string block(1 << 20, '\0');
  uint64_t x = 0x9E3779B97F4A7C15u;
  for (char& c : block) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    c = static_cast<char>(x);
  }
  return block;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: https_console_bench CERT KEY DOWNLOAD_MIB\n";
    return 2;
  }
  const int64_t download_mib = std::atoll(argv[3]);
  const std::string log_block = bench::LogBlock();
  const std::string log_block_gzip = devconsole::Gzip(log_block);
  const std::string bin_block = BinaryBlock();
  auto digest = base::Sha256::New();
  if (!digest.ok()) {
    std::cerr << digest.error().message() << "\n";
    return 1;
  }
  for (int64_t i = 0; i < download_mib; ++i) digest->Update(bin_block);
  const std::string sha256 = *digest->HexDigest();

  httplib::SSLServer server(argv[1], argv[2]);
  if (!server.is_valid()) {
    std::cerr << "cannot load the certificate\n";
    return 1;
  }
  server.set_keep_alive_max_count(100000);
  server.set_tcp_nodelay(true);
  devconsole::TakeOverCompression(server);
  std::mutex mu;
  std::set<std::pair<std::string, int>> connections;
  std::atomic<bool> release{false};
  server.set_logger([&](const httplib::Request& req, const httplib::Response&) {
    if (req.path.rfind("/bench/", 0) == 0) return;
    std::lock_guard<std::mutex> lock(mu);
    connections.emplace(req.remote_addr, req.remote_port);
  });

  server.Get("/bench/connections", [&](const httplib::Request&, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    res.set_content(std::to_string(connections.size()) + "\n", "text/plain");
    connections.clear();
  });
  server.Get("/bench/release", [&](const httplib::Request&, httplib::Response& res) {
    release = true;
    res.set_content("ok\n", "text/plain");
  });
  server.Get("/api/v1/cli/latest", [&](const httplib::Request&, httplib::Response& res) {
    if (!release) {
      res.status = 404;
      res.set_content(R"({"error":"no release configured"})", "application/json");
      return;
    }
    res.set_content(R"({"version":"v9.9.9","assets":[{"os":"linux","arch":"amd64",)"
                    R"("filename":"oxlen-console","sha256":")" +
                        sha256 + R"(","size":)" + std::to_string(download_mib << 20) +
                        R"(,"url":"/dl/oxlen"}]})",
                    "application/json");
  });
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(bench::DomainListJSON(10), "application/json");
  });
  server.Get(R"(/api/v1/domains/(\d+)(z?)/logs)",
             [&](const httplib::Request& req, httplib::Response& res) {
               const int64_t total = std::atoll(req.matches[1].str().c_str()) << 20;
               const bool gzip = req.matches[2] == "z" && devconsole::AcceptsGzip(req);
               const std::string& piece = gzip ? log_block_gzip : log_block;
               if (gzip) res.set_header("Content-Encoding", "gzip");
               auto sent = std::make_shared<int64_t>(0);
               res.set_chunked_content_provider("text/plain",
                                                [&, total, sent](size_t, httplib::DataSink& sink) {
                                                  if (*sent >= total) {
                                                    sink.done();
                                                    return true;
                                                  }
                                                  *sent += static_cast<int64_t>(log_block.size());
                                                  return sink.write(piece.data(), piece.size());
                                                });
             });
  server.Get("/dl/oxlen", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(static_cast<size_t>(download_mib << 20), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               const size_t at = offset % bin_block.size();
                               return sink.write(bin_block.data() + at,
                                                 std::min(length, bin_block.size() - at));
                             });
  });

  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::cout << "https://127.0.0.1:" << port << "\n"
            << sha256 << "\n"
            << log_block_gzip.size() * 1000 / log_block.size() << std::endl;
  std::string ignored;
  while (std::getline(std::cin, ignored)) {
  }
  server.stop();
  thread.join();
  return 0;
}
