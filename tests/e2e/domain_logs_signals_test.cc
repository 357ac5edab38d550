// The built program under real signals: "domain logs -f" ends with status 0 and no error line
// on SIGINT and SIGTERM. Skipped when the program has not been built in this build directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "base/rfc3339.h"
#include "e2e/built_program.h"
#include "testing/domain_console.h"
#include "testing/file_io.h"
#include "testing/private_namespaces.h"

extern char** environ;

namespace {

// The built program against the loopback console.
using BuiltProgramLogs = testing_support::DomainConsoleTest;

// Reads |fd| until |want| bytes arrived or the writers are gone, however long that takes (a
// program that never writes is ended by the test's time limit, not by a guess at its speed).
std::string ReadUntil(int fd, size_t want) {
  std::string got;
  while (got.size() < want) {
    char buf[256];
    const ssize_t n = read(fd, buf, std::min(sizeof buf, want - got.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// Starts the built program with |args| (after the program name), |fd_actions| applied to its
// descriptors, the default signal dispositions and this process's environment with OXLEN_CONFIG
// naming |config_path|; returns its pid.
pid_t Spawn(const std::vector<const char*>& args, posix_spawn_file_actions_t* fd_actions,
            const std::string& config_path) {
  // The test runner may ignore or block signals; the program starts with the defaults.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<const char*> argv = args;
  argv.insert(argv.begin(), kProgram.c_str());
  argv.push_back(nullptr);
  const std::string config = "OXLEN_CONFIG=" + config_path;
  std::vector<const char*> env = {config.c_str()};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).rfind("OXLEN_CONFIG=", 0) != 0) env.push_back(*e);
  }
  env.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kProgram.c_str(), fd_actions, &attr,
                             const_cast<char**>(argv.data()), const_cast<char**>(env.data()));
  posix_spawnattr_destroy(&attr);
  return rc == 0 ? pid : -1;
}

TEST_F(BuiltProgramLogs, EndsAFollowQuietlyOnSignals) {
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  answers_.follow_forever = true;
  for (int sig : {SIGINT, SIGTERM}) {
    int out[2], err[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    const pid_t pid = Spawn({"domain", "logs", "d1", "-f"}, &actions, config_path());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_GT(pid, 0);
    close(out[1]);
    close(err[1]);

    EXPECT_EQ(ReadUntil(out[0], 14), "line 1\nline 2\n") << sig;
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the program";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
    }
    EXPECT_EQ(ReadUntil(err[0], 1), "") << sig;
    close(out[0]);
    close(err[0]);
  }
}

// Ctrl-C ends a follow at once while its name lookup gets no answer: nothing waits for the
// lookup, which would go on for minutes.
TEST_F(BuiltProgramLogs, CtrlCEndsAFollowWhoseNameLookupGetsNoAnswer) {
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  if (!testing_support::InPrivateNamespaces()) {
    testing_support::RerunInPrivateNamespaces(std::chrono::seconds(90));
    return;
  }
  SaveConfig("server: http://logs.oxlen.test\ntoken: tok\n");
  // The upgrade notice remembers this very version: the only lookup is the command's own.
  testing_support::WriteFile(dir_.file("state.yaml"),
                             "lastChecked=" + base::FormatRFC3339(base::SystemClock().Now()) +
                                 "\nlatestVersion=" OXLEN_PROGRAM_VERSION "\n");
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const pid_t pid = Spawn({"domain", "logs", "d1", "-f"}, &actions, config_path());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  close(err[1]);
  EXPECT_TRUE(testing_support::AwaitNameQuery("logs.oxlen.test", std::chrono::seconds(60)));
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status)) << "SIGINT killed the program";
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  EXPECT_EQ(ReadUntil(err[0], 4096), "");
  close(err[0]);
}

// Started with standard output closed, the program reports the failed write of the log lines;
// none of its own descriptors (the context's event fd above all) takes the place of stdout.
TEST_F(BuiltProgramLogs, WithStdoutClosedReportsTheWrite) {
  if (access(kProgram.c_str(), X_OK) != 0) GTEST_SKIP() << kProgram << " is not built";
  int err[2];
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  const pid_t pid = Spawn({"domain", "logs", "d1"}, &actions, config_path());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_GT(pid, 0);
  close(err[1]);
  const std::string printed = ReadUntil(err[0], 4096);
  close(err[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(printed,
            "error: fetch logs: read log stream: write /dev/stdout: bad file descriptor\n");
}

}  // namespace
