// The built program against an answer that outgrows memory: under an address-space limit it ends
// with one error line and status 1, never an abort (exit 134, whose core dump could hold the
// token). Skipped under the sanitizers, whose shadow memory cannot live under such a limit, and
// when the program has not been built in this build directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "devconsole/http_gzip.h"
#include "e2e/built_program.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/sanitizers.h"
#include "testing/temp_dir.h"

namespace {

constexpr rlim_t kAddressSpace = rlim_t{384} << 20;

// Runs the program with |args|, the configuration |config|, the environment entries |env| and
// its address space limited to kAddressSpace, its standard output going to |out_path| (or
// nowhere); returns its exit status (-1 unless it exited) and fills |err| with its stderr.
int RunLimited(const char* const* args, const std::string& config, std::string* err,
               const std::vector<std::string>& env = {},
               const std::string& out_path = "/dev/null") {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> entries = {"OXLEN_CONFIG=" + config, "HOME=/nonexistent"};
  entries.insert(entries.end(), env.begin(), env.end());
  std::vector<const char*> envp;
  for (const std::string& e : entries) envp.push_back(e.c_str());
  envp.push_back(nullptr);
  const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out_fd < 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    const rlimit limit{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &limit);
    dup2(out_fd, 1);
    dup2(pipe_fds[1], 2);
    execve(kProgram.c_str(), const_cast<char* const*>(args), const_cast<char* const*>(envp.data()));
    _exit(127);
  }
  close(out_fd);
  close(pipe_fds[1]);
  char buf[512];
  for (;;) {
    const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    err->append(buf, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BuiltProgram, AnswerBeyondMemoryIsAnError) {
  if (testing_support::kSanitized)
    GTEST_SKIP() << "an address-space limit does not fit the sanitizers";
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  // A domain whose spec never ends: a list of texts of 4 MiB each, within every limit of the
  // decoder, while the whole outgrows any memory.
  const std::string inner = "\"" + std::string(4 << 20, 'x') + "\",";
  testing_support::HttpServer srv;
  srv.server.Get("/api/v1/domains/d1", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider(
        "application/json", [&, started = false](size_t, httplib::DataSink& sink) mutable {
          if (!started) {
            started = true;
            const std::string head = R"({"id":"d1","spec":{"a":[)";
            return sink.write(head.data(), head.size());
          }
          return !srv.closing && sink.write(inner.data(), inner.size());
        });
  });
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("config.yaml"), "server: " + srv.url() + "\ntoken: t\n");
  const char* args[] = {"oxlen-console", "domain", "get", "d1", nullptr};
  std::string err;
  EXPECT_EQ(RunLimited(args, dir.file("config.yaml"), &err), 1);
  EXPECT_EQ(err, "error: decode response: cannot allocate memory\n");
}

// A small gzip answer that decodes without end meets the caps of a plain one in the same bounded
// memory: the compressed bytes wait in the transfer's buffer and are inflated a read at a time,
// never a whole received block at once.
TEST(BuiltProgram, CompressedAnswerThatExpandsWithoutEndIsAnError) {
  if (testing_support::kSanitized)
    GTEST_SKIP() << "an address-space limit does not fit the sanitizers";
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  // Each member decodes to 1 MiB and takes about 1 KiB: some 300 of them, fewer than the
  // transfer holds at once, would fill the whole address space.
  std::string records;
  while (records.size() < (1 << 20)) records += "{},";
  const std::string empty_records = devconsole::Gzip(records);
  const std::string letters = devconsole::Gzip(std::string(1 << 20, 'x'));
  testing_support::HttpServer srv;
  auto bomb = [&srv](std::string head, const std::string& unit) {
    return [&srv, &unit, head](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Encoding", "gzip");
      res.set_chunked_content_provider(
          "application/json",
          [&srv, &unit, head, started = false](size_t, httplib::DataSink& sink) mutable {
            if (!started) {
              started = true;
              const std::string first = devconsole::Gzip(head);
              return sink.write(first.data(), first.size());
            }
            std::string batch;
            for (int i = 0; i < 64; ++i) batch += unit;
            return !srv.closing && sink.write(batch.data(), batch.size());
          });
    };
  };
  srv.server.Get("/api/v1/domains", bomb("[", empty_records));
  srv.server.Get("/api/v1/domains/d1", bomb(R"({"id":"d1","spec":{"a":")", letters));
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("config.yaml"), "server: " + srv.url() + "\ntoken: t\n");
  struct Case {
    std::vector<const char*> args;
    std::string want;
  } cases[] = {
      {{"oxlen-console", "domain", "list", "-o", "json", nullptr},
       "error: decode response: exceeded max array length of 4194304 elements\n"},
      {{"oxlen-console", "domain", "get", "d1", nullptr},
       "error: decode response: exceeded max string length of 16777216 bytes\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(RunLimited(c.args.data(), dir.file("config.yaml"), &err), 1) << c.args[2];
    EXPECT_EQ(err, c.want) << c.args[2];
  }
}

}  // namespace

namespace {

// A JSON array of |n| records, the i-th made by |record|.
std::string List(int n, std::string (*record)(int)) {
  std::string out = "[";
  for (int i = 0; i < n; i++) out += (i ? "," : "") + record(i);
  return out + "]";
}

// Lines in |text|.
size_t Lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// Whatever the list holds, what reads it keeps little of it: deploy's look-up only the record it
// looks for, completion only what it offers, the table only the text it prints, however many
// tabs or line breaks the names hold. Each list would take several times the limit if held
// whole (as records, or as a width per table cell), and a small part of it as kept.
TEST(BuiltProgram, LongListsFitTheLimit) {
  if (testing_support::kSanitized)
    GTEST_SKIP() << "an address-space limit does not fit the sanitizers";
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  constexpr int kRecords = 1500000, kRows = 300000;
  const std::string records = List(kRecords, [](int i) {
    const std::string n = std::to_string(kRecords - 1 - i);
    return R"({"id":"d)" + n + R"(","name":")" + (i == kRecords - 1 ? "web" : "n" + n) + R"("})";
  });
  const std::string tabbed = List(kRows, [](int i) {
    std::string name;
    for (int k = 0; k < 100; k++) name += (i + k) % 7 ? "\\t" : "\\n";
    return R"({"id":"d)" + std::to_string(i) + R"(","name":")" + name + R"(","image":"app:1"})";
  });
  size_t table_lines = 1;  // the header, then each row and each line break in its name
  for (int i = 0; i < kRows; i++) {
    table_lines++;
    for (int k = 0; k < 100; k++) table_lines += (i + k) % 7 ? 0 : 1;
  }
  struct Case {
    const char* name;
    const std::string& list;
    std::vector<const char*> args;
    size_t lines;  // on standard output
  } cases[] = {
      {"deploy looks a name up",
       records,
       {"oxlen-console", "domain", "deploy", "web", "--replicas", "2", nullptr},
       1},
      {"completion of ids",
       records,
       {"oxlen-console", "__complete", "domain", "get", "", nullptr},
       kRecords},
      {"completion of names",
       records,
       {"oxlen-console", "__complete", "domain", "deploy", "", nullptr},
       kRecords},
      {"a table of names full of tabs and line breaks",
       tabbed,
       {"oxlen-console", "domain", "list", nullptr},
       table_lines},
  };
  testing_support::HttpServer srv;
  const std::string* list = nullptr;
  srv.server.Get("/api/v1/domains", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(*list, "application/json");
  });
  srv.server.Patch("/api/v1/domains/d0", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  testing_support::TempDir dir;
  testing_support::WriteFile(dir.file("config.yaml"), "server: " + srv.url() + "\ntoken: t\n");
  for (const Case& c : cases) {
    list = &c.list;
    std::string err;
    EXPECT_EQ(RunLimited(c.args.data(), dir.file("config.yaml"), &err,
                         {"OXLEN_COMPLETION_TIMEOUT_MS=600000"}, dir.file("out")),
              0)
        << c.name;
    EXPECT_EQ(err, "") << c.name;
    const std::string out = testing_support::ReadFile(dir.file("out"));
    EXPECT_EQ(Lines(out), c.lines) << c.name;
    if (c.lines == 1) {
      EXPECT_EQ(out, "Updated web (id=d0)\n") << c.name;
    }
  }
}

}  // namespace
