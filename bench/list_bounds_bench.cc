// Whole-process figures of the commands that read the whole domain list, on lists shaped to
// cost time or memory: completion of names and ids, `domain deploy` looking a name up, and the
// table when names hold tabs or line breaks. Prints wall and CPU time, peak resident memory,
// the exit status and the lines printed; asserts nothing.
// Usage: list_bounds_bench <path to oxlen-console> [scale [word]]
//   scale 1 (the default) runs the full sizes, 0.1 a tenth of them; with a word, only the cases
//   whose label holds it run ("table", "names", ...).
//
// Each command runs under /usr/bin/time (see domain_list_bench.cc for why).
#include <fcntl.h>
#include <httplib.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kTime[] = "/usr/bin/time";

struct Figures {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mib = 0;
  int status = -1;  // exit status; -1 when killed at kMaxSeconds
  long lines = 0;   // lines on standard output
};

// The longest a command may run; one still running then is killed (a list that takes it time
// that grows with the square of its length would otherwise hold the benchmark for hours).
constexpr int kMaxSeconds = 300;

// Runs |argv| under /usr/bin/time with standard output to |out|; its figures, or status -1 and
// kMaxSeconds when it had to be killed.
Figures Run(const std::vector<std::string>& argv, const std::string& report,
            const std::string& out) {
  std::vector<std::string> full = {kTime, "-q", "-f", "%e %U %S %M %x", "-o", report, "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  std::vector<char*> args;
  for (auto& a : full) args.push_back(a.data());
  args.push_back(nullptr);
  std::fflush(stdout);
  unlink(report.c_str());
  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);  // a group of its own, which the time limit kills whole
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_WRONLY);
    if (fd < 0 || null < 0 || dup2(fd, 1) < 0 || dup2(null, 2) < 0) _exit(127);
    execv(kTime, args.data());
    _exit(127);
  }
  int status = 0;
  const auto start = std::chrono::steady_clock::now();
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(kMaxSeconds)) {
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      Figures killed;
      killed.seconds = kMaxSeconds;
      return killed;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Figures f;
  double user = 0, sys = 0, kib = 0;
  std::ifstream in(report);
  std::string line;
  // A command that failed has "Command exited with non-zero status N" before the figures.
  while (std::getline(in, line)) {
    if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %d", &f.seconds, &user, &sys, &kib, &f.status) ==
        5) {
      break;
    }
  }
  f.cpu_seconds = user + sys;
  f.peak_mib = kib / 1024.0;
  std::ifstream printed(out);
  for (std::string l; std::getline(printed, l);) f.lines++;
  return f;
}

// A JSON array of |n| objects, the i-th made by |record|.
std::string List(long n, const std::function<std::string(long)>& record) {
  std::string out = "[";
  for (long i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    out += record(i);
  }
  return out + "]";
}

std::string Small(long i) {
  const std::string id = std::to_string(i);
  return R"({"id":"d)" + id + R"(","name":"app-)" + id +
         R"(","namespace":"team","phase":"Running"})";
}

// A table row's record whose name is |name| (JSON text).
std::string Row(long i, const std::string& name) {
  const std::string id = std::to_string(i);
  return R"({"id":"d)" + id + R"(","name":")" + name +
         R"(","namespace":"team","image":"app:1","phase":"Running","createdAt":"2026-01-01T00:00:00Z"})";
}

std::string Tabs(long n) {
  std::string s;
  for (long i = 0; i < n; ++i) s += "\\t";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <oxlen-console> [scale]\n", argv[0]);
    return 2;
  }
  if (access(kTime, X_OK) != 0) {
    std::fprintf(stderr, "%s is needed (Debian package \"time\")\n", kTime);
    return 2;
  }
  const std::string program = argv[1];
  const double scale = argc > 2 ? std::atof(argv[2]) : 1.0;
  const std::string only = argc > 3 ? argv[3] : "";
  auto scaled = [&](long n) { return static_cast<long>(static_cast<double>(n) * scale); };

  char dir_template[] = "/tmp/oxlen-bench.XXXXXX";
  const std::string dir = mkdtemp(dir_template);
  const std::string config = dir + "/config.yaml";
  const std::string report = dir + "/time.txt";
  const std::string out = dir + "/out.txt";
  setenv("OXLEN_CONFIG", config.c_str(), 1);

  std::string body;
  httplib::Server server;
  server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(body.size(), "application/json",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body.data() + offset,
                                                 std::min<size_t>(length, 256 * 1024));
                             });
  });
  server.Patch(R"(/api/v1/domains/[^/]+)", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  server.Post("/api/v1/domains", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"id":"n1","name":"web"})", "application/json");
  });
  server.Get("/api/v1/cli/latest",
             [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  std::ofstream(config) << "server: http://127.0.0.1:" << port << "\ntoken: bench\n";

  struct Case {
    std::string label;
    std::function<std::string()> body;
    std::vector<std::string> args;
    std::string completion_ms;  // OXLEN_COMPLETION_TIMEOUT_MS, when set
  };
  const long names150k = scaled(150000), names200k = scaled(200000), big = scaled(4000000);
  const long rows = scaled(2000000), tab_rows = scaled(1000000);
  const std::vector<Case> cases = {
      {std::to_string(names150k) + " names: deploy <TAB> (5 s limit)",
       [&] { return List(names150k, Small); },
       {"__complete", "domain", "deploy", ""},
       "5000"},
      {std::to_string(names200k) + " names: deploy <TAB> (5 s limit)",
       [&] { return List(names200k, Small); },
       {"__complete", "domain", "deploy", ""},
       "5000"},
      {std::to_string(big) + " records, the last one web: deploy web --replicas 2",
       [&] {
         return List(big, [&](long i) {
           return i + 1 < big ? Small(i) : R"({"id":"d-web","name":"web","namespace":"team"})";
         });
       },
       {"domain", "deploy", "web", "--replicas", "2"},
       ""},
      {std::to_string(big) + " records: get <TAB> (60 s limit)",
       [&] { return List(big, Small); },
       {"__complete", "domain", "get", ""},
       "60000"},
      {std::to_string(big) + " records: deploy <TAB> (60 s limit)",
       [&] { return List(big, Small); },
       {"__complete", "domain", "deploy", ""},
       "60000"},
      {std::to_string(rows) + " rows, plain names: table",
       [&] { return List(rows, [](long i) { return Row(i, "app-" + std::to_string(i)); }); },
       {"domain", "list"},
       ""},
      {std::to_string(rows) + " rows, a tab in each name: table",
       [&] { return List(rows, [](long i) { return Row(i, "app\\t" + std::to_string(i)); }); },
       {"domain", "list"},
       ""},
      {std::to_string(rows) + " rows, a line break in each name: table",
       [&] { return List(rows, [](long i) { return Row(i, "app\\n" + std::to_string(i)); }); },
       {"domain", "list"},
       ""},
      {std::to_string(tab_rows) + " rows, 0-159 tabs in each name: table",
       [&] { return List(tab_rows, [](long i) { return Row(i, Tabs(i % 160)); }); },
       {"domain", "list"},
       ""},
  };

  std::printf("%-58s %9s %8s %8s %9s %6s %9s\n", "case", "body MiB", "wall s", "cpu s", "peak MiB",
              "exit", "lines");
  for (const Case& c : cases) {
    if (c.label.find(only) == std::string::npos) continue;
    body = c.body();
    if (c.completion_ms.empty()) {
      unsetenv("OXLEN_COMPLETION_TIMEOUT_MS");
    } else {
      setenv("OXLEN_COMPLETION_TIMEOUT_MS", c.completion_ms.c_str(), 1);
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const Figures f = Run(argv, report, out);
    std::printf("%-58s %9.1f %8.3f %8.3f %9.1f %6d %9ld\n", c.label.c_str(),
                static_cast<double>(body.size()) / (1 << 20), f.seconds, f.cpu_seconds, f.peak_mib,
                f.status, f.lines);
    body.clear();
    body.shrink_to_fit();
  }
  server.stop();
  serving.join();
  for (const std::string& f : {config, report, out, dir + "/state.yaml"}) unlink(f.c_str());
  rmdir(dir.c_str());
  return 0;
}
