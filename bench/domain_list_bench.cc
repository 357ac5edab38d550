// Whole-process figures of `oxlen-console domain list` (table and JSON) against a loopback
// server holding N domains, beside jq turning the same JSON into a table. Prints wall time and
// peak resident memory of each process; asserts nothing.
// Usage: domain_list_bench <path to oxlen-console> [N ...]   (default N: 10000 100000)
#include <httplib.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"

namespace {

struct Figures {
  double seconds = 0;
  double peak_mib = 0;
  int status = -1;
};

// Runs |argv| with standard output to /dev/null and returns its wall time and peak RSS.
Figures Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  return {bench::SecondsSince(start), static_cast<double>(ru.ru_maxrss) / 1024.0,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The best of three runs by time (the machine may be busy).
Figures Best(const std::vector<std::string>& argv) {
  Figures best = Run(argv);
  for (int i = 0; i < 2; ++i) {
    Figures f = Run(argv);
    if (f.seconds < best.seconds) best = f;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <oxlen-console> [N ...]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000};

  char dir_template[] = "/tmp/oxlen-bench.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string config = dir + "/config.yaml";
  const std::string json_file = dir + "/domains.json";
  setenv("OXLEN_CONFIG", config.c_str(), 1);

  std::string body;
  httplib::Server server;
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/json");
  });
  server.Get("/api/v1/cli/latest", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  std::ofstream(config) << "server: http://127.0.0.1:" << port << "\ntoken: bench\n";

  std::printf("%-8s %-34s %9s %10s\n", "domains", "command", "seconds", "peak MiB");
  for (int n : sizes) {
    body = bench::DomainListJSON(n);
    std::ofstream(json_file) << body;
    const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
        {"oxlen-console domain list", {program, "domain", "list"}},
        {"oxlen-console domain list -o json", {program, "domain", "list", "-o", "json"}},
        {"jq -r '...|@tsv' (same JSON)",
         {"jq", "-r", ".[] | [.id,.name,.namespace,.image,.phase,.url] | @tsv", json_file}},
    };
    for (const auto& [label, cmd] : runs) {
      Figures f = Best(cmd);
      std::printf("%-8d %-34s %9.3f %10.1f%s\n", n, label.c_str(), f.seconds, f.peak_mib,
                  f.status == 0 ? "" : "  (failed)");
    }
  }
  server.stop();
  serving.join();
  unlink(config.c_str());
  unlink(json_file.c_str());
  unlink((dir + "/state.yaml").c_str());
  rmdir(dir.c_str());
  return 0;
}
