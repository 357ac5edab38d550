// The built program against an answer that outgrows memory: under an address-space limit it ends
// with one error line and status 1, never an abort (exit 134, whose core dump could hold the
// token). Skipped under AddressSanitizer, whose shadow memory cannot live under such a limit, and
// when the program has not been built in this build directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "devconsole/http_gzip.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/temp_dir.h"

namespace {

const std::string kProgram = OXLEN_PROGRAM;
constexpr rlim_t kAddressSpace = rlim_t{384} << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// Runs the program with |args|, the configuration |config| and its address space limited to
// kAddressSpace; returns its exit status (-1 unless it exited) and fills |err| with its stderr.
int RunLimited(const char* const* args, const std::string& config, std::string* err) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const std::string env_config = "OXLEN_CONFIG=" + config;
  const char* envp[] = {env_config.c_str(), "HOME=/nonexistent", nullptr};
  const pid_t pid = fork();
  if (pid == 0) {  // only async-signal-safe calls until exec
    const rlimit limit{kAddressSpace, kAddressSpace};
    setrlimit(RLIMIT_AS, &limit);
    dup2(pipe_fds[1], 2);
    execve(kProgram.c_str(), const_cast<char* const*>(args), const_cast<char* const*>(envp));
    _exit(127);
  }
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
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not fit AddressSanitizer";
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
  if (kAddressSanitizer) GTEST_SKIP() << "an address-space limit does not fit AddressSanitizer";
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
