// The built program under real signals: "domain logs -f" ends with status 0 and no error line
// on SIGINT and SIGTERM. Skipped when the program has not been built in this build directory.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "cmd/domain_test_support.h"

extern char** environ;

namespace {

using cmd_testing::DomainCmdTest;

const std::string kProgram = OXLEN_BINARY_DIR "/oxlen-console";

// Reads |fd| until |want| bytes arrived or |deadline| passed.
std::string ReadUntil(int fd, size_t want, std::chrono::steady_clock::time_point deadline) {
  std::string got;
  while (got.size() < want) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

TEST_F(DomainCmdTest, BuiltProgramEndsAFollowQuietlyOnSignals) {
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
    // The test runner may ignore or block signals; the program starts with the defaults.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {kProgram.c_str(), "domain", "logs", "d1", "-f", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(
        posix_spawn(&pid, kProgram.c_str(), &actions, &attr, const_cast<char**>(argv), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(out[1]);
    close(err[1]);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    EXPECT_EQ(ReadUntil(out[0], 14, deadline), "line 1\nline 2\n") << sig;
    kill(pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the program";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << sig;
    }
    EXPECT_EQ(ReadUntil(err[0], 1, deadline), "") << sig;
    close(out[0]);
    close(err[0]);
  }
}

}  // namespace
