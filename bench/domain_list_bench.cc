// Whole-process figures of `oxlen-console domain list` against a loopback server holding N
// generated domains: the table at every N, plain and gzip-compressed (with the bytes moved), and
// for N up to 100,000 also -o json, -o yaml and jq turning the same JSON (from a file) into the
// same columns, with each figure's ratio to jq's; last, the table against a gzip bomb (a "[" and
// then blanks without end, which the 2 GiB body cap stops). Prints wall and CPU time and peak
// resident memory; asserts nothing.
// Usage: domain_list_bench <path to oxlen-console> [N ...]   (default N: 10000 100000 1000000)
//
// Each command runs under /usr/bin/time, which reports the peak of the command alone: a child
// forked straight from this process would count this process's pages (the generated body) as
// its own until it executes the command.
#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "devconsole/http_gzip.h"

namespace {

constexpr char kTime[] = "/usr/bin/time";
constexpr char kJQFilter[] = ".[]|[.id,.name,.namespace,.image,.phase,.url,.createdAt]|@tsv";
constexpr int kCompareUpTo = 100000;  // json, yaml and jq run up to this many domains

struct Figures {
  double seconds = 0;      // wall
  double cpu_seconds = 0;  // user + system: what the command itself cost, however busy the machine
  double peak_mib = 0;
  bool ok = false;
};

// Runs |argv| under /usr/bin/time with standard output to /dev/null; its times and peak RSS as
// time measured them.
Figures Run(const std::vector<std::string>& argv, const std::string& report) {
  std::vector<std::string> full = {kTime, "-q", "-f", "%e %U %S %M", "-o", report, "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) _exit(127);
    execv(kTime, args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Figures f;
  double user = 0, sys = 0, kib = 0;
  std::ifstream in(report);
  if (in >> f.seconds >> user >> sys >> kib) {
    f.cpu_seconds = user + sys;
    f.peak_mib = kib / 1024.0;
    f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return f;
}

// The best of three runs by wall time (the machine may be busy).
Figures Best(const std::vector<std::string>& argv, const std::string& report) {
  Figures best = Run(argv, report);
  for (int i = 0; i < 2; ++i) {
    Figures f = Run(argv, report);
    if (f.ok && f.seconds < best.seconds) best = f;
  }
  return best;
}

std::string Ratio(double x, double jq) {
  if (jq <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", x / jq);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <oxlen-console> [N ...]\n", argv[0]);
    return 2;
  }
  if (access(kTime, X_OK) != 0) {
    std::fprintf(stderr, "%s is needed (Debian package \"time\")\n", kTime);
    return 2;
  }
  const bool have_jq = system("jq --version >/dev/null 2>&1") == 0;
  const std::string program = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};

  char dir_template[] = "/tmp/oxlen-bench.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string config = dir + "/config.yaml";
  const std::string json_file = dir + "/domains.json";
  const std::string report = dir + "/time.txt";
  setenv("OXLEN_CONFIG", config.c_str(), 1);

  std::string body, gzipped;
  enum class Answer { kPlain, kGzip, kBomb } answer = Answer::kPlain;  // set between runs only
  httplib::Server server;
  devconsole::TakeOverCompression(server);
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    if (answer == Answer::kBomb) {
      res.set_header("Content-Encoding", "gzip");
      res.set_chunked_content_provider(
          "application/json", [started = false](size_t, httplib::DataSink& sink) mutable {
            static const std::string blanks = [] {
              std::string unit = devconsole::Gzip(std::string(1 << 20, ' ')), batch;
              for (int i = 0; i < 64; ++i) batch += unit;
              return batch;
            }();
            if (!started) {
              started = true;
              const std::string first = devconsole::Gzip("[");
              return sink.write(first.data(), first.size());
            }
            return sink.write(blanks.data(), blanks.size());
          });
      return;
    }
    const std::string& bytes = answer == Answer::kGzip ? gzipped : body;
    if (answer == Answer::kGzip) res.set_header("Content-Encoding", "gzip");
    res.set_content_provider(bytes.size(), "application/json",
                             [&bytes](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(bytes.data() + offset,
                                                 std::min<size_t>(length, 256 * 1024));
                             });
  });
  server.Get("/api/v1/cli/latest",
             [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  std::ofstream(config) << "server: http://127.0.0.1:" << port << "\ntoken: bench\n";

  std::printf("%-9s %-34s %8s %8s %9s %8s %8s\n", "domains", "command", "wall s", "cpu s",
              "peak MiB", "wall/jq", "cpu/jq");
  for (int n : sizes) {
    body = bench::DomainListJSON(n);
    gzipped = devconsole::Gzip(body);
    struct Row {
      std::string label;
      std::vector<std::string> cmd;
      Answer answer = Answer::kPlain;
    };
    std::vector<Row> rows;
    if (n <= kCompareUpTo && have_jq) {
      std::ofstream(json_file) << body;
      rows.push_back({"jq -r '.[]|[...]|@tsv' (file)", {"jq", "-r", kJQFilter, json_file}});
    }
    rows.push_back({"oxlen-console domain list", {program, "domain", "list"}});
    rows.push_back(
        {"oxlen-console domain list (gzip)", {program, "domain", "list"}, Answer::kGzip});
    if (n <= kCompareUpTo) {
      rows.push_back(
          {"oxlen-console domain list -o json", {program, "domain", "list", "-o", "json"}});
      rows.push_back(
          {"oxlen-console domain list -o yaml", {program, "domain", "list", "-o", "yaml"}});
    }
    Figures jq;
    for (const Row& row : rows) {
      answer = row.answer;
      const Figures f = Best(row.cmd, report);
      if (row.cmd[0] == "jq") jq = f;
      std::printf("%-9d %-34s %8.3f %8.3f %9.1f %8s %8s%s\n", n, row.label.c_str(), f.seconds,
                  f.cpu_seconds, f.peak_mib, Ratio(f.seconds, jq.seconds).c_str(),
                  Ratio(f.cpu_seconds, jq.cpu_seconds).c_str(), f.ok ? "" : "  (failed)");
    }
    std::printf("%-9d body %.1f MiB, gzip-compressed %.1f MiB\n", n,
                static_cast<double>(body.size()) / (1 << 20),
                static_cast<double>(gzipped.size()) / (1 << 20));
    unlink(json_file.c_str());
  }
  answer = Answer::kBomb;
  const Figures bomb = Run({program, "domain", "list"}, report);
  std::printf("gzip bomb (ends at the 2 GiB body cap): wall %.3f s, cpu %.3f s, peak %.1f MiB%s\n",
              bomb.seconds, bomb.cpu_seconds, bomb.peak_mib,
              bomb.ok ? "  (ended without an error)" : "");
  if (!have_jq) std::printf("jq not found: no jq figures (Debian package \"jq\")\n");
  server.stop();
  serving.join();
  unlink(config.c_str());
  unlink(report.c_str());
  unlink((dir + "/state.yaml").c_str());
  rmdir(dir.c_str());
  return 0;
}
