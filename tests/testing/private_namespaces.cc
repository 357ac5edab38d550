#include "testing/private_namespaces.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/io.h"
#include "testing/file_io.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace testing_support {
namespace {

// Set in the child: the descriptor number of the silent name server's socket.
constexpr char kSocketVariable[] = "OXLEN_TEST_SILENT_DNS_FD";
// Where the child keeps the socket, past the descriptors a test opens.
constexpr int kSocketFd = 200;

// The longest per-query wait and the most tries a resolver takes from resolv.conf: a lookup that
// nothing cuts short lasts minutes.
constexpr char kResolvConf[] = "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n";
// Only files and DNS: no lookup through a service outside the namespaces.
constexpr char kNsswitch[] = "passwd: files\ngroup: files\nhosts: files dns\n";

// The steps that make the child's world, in order; what stopped it is reported by number.
enum Step {
  kUnshare,
  kPrivate,
  kBindResolv,
  kBindNsswitch,
  kHideNscd,
  kSocket,
  kLoopback,
  kBind,
  kExec
};
constexpr const char* kStepNames[] = {
    "unshare",
    "make mounts private",
    "bind resolv.conf",
    "bind nsswitch.conf",
    "hide nscd",
    "socket",
    "bring loopback up",
    "bind port 53",
    "exec",
};

struct SetupFailure {
  int step;
  int err;
};

// Between fork and exec: system calls only. Reports a failed step on |report| and exits.
[[noreturn]] void SetUpAndExec(int report, int out, const char* resolv, const char* nsswitch,
                               char** argv, char** envp) {
  auto check = [&](bool ok, Step step) {
    if (ok) return;
    SetupFailure f{step, errno};
    (void)!write(report, &f, sizeof f);
    _exit(127);
  };
  check(unshare(CLONE_NEWNS | CLONE_NEWNET) == 0, kUnshare);
  // Without this a mount below would show on the host, where / is usually shared.
  check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, kPrivate);
  check(mount(resolv, "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0, kBindResolv);
  struct stat st;
  if (stat("/etc/nsswitch.conf", &st) == 0) {
    check(mount(nsswitch, "/etc/nsswitch.conf", nullptr, MS_BIND, nullptr) == 0, kBindNsswitch);
  }
  // A caching daemon would look names up on the host's network.
  if (stat("/run/nscd", &st) == 0) {
    check(mount("tmpfs", "/run/nscd", "tmpfs", 0, nullptr) == 0, kHideNscd);
  }
  const int s = socket(AF_INET, SOCK_DGRAM, 0);
  check(s >= 0, kSocket);
  ifreq ifr{};
  std::memcpy(ifr.ifr_name, "lo", 3);
  check(ioctl(s, SIOCGIFFLAGS, &ifr) == 0, kLoopback);
  ifr.ifr_flags |= IFF_UP;
  check(ioctl(s, SIOCSIFFLAGS, &ifr) == 0, kLoopback);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  check(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, kBind);
  check(dup2(s, kSocketFd) == kSocketFd, kBind);
  close(s);
  dup2(out, 1);
  dup2(out, 2);
  execve("/proc/self/exe", argv, envp);
  check(false, kExec);
  _exit(127);
}

// The environment of the child: ours, without what would make its test runner write our report
// or run another share of the tests, with the socket's variable.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("GTEST_OUTPUT=") || v.starts_with("GTEST_SHARD_INDEX=") ||
        v.starts_with("GTEST_TOTAL_SHARDS=") || v.starts_with(kSocketVariable)) {
      continue;
    }
    env.emplace_back(v);
  }
  env.push_back(std::string(kSocketVariable) + "=" + std::to_string(kSocketFd));
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// |host| as it stands in a query: each label after its length, then a zero.
std::string WireName(const std::string& host) {
  std::string out;
  size_t start = 0;
  while (start <= host.size()) {
    size_t dot = host.find('.', start);
    if (dot == std::string::npos) dot = host.size();
    out += static_cast<char>(dot - start);
    out += host.substr(start, dot - start);
    start = dot + 1;
  }
  return out + '\0';
}

}  // namespace

bool InPrivateNamespaces() { return std::getenv(kSocketVariable) != nullptr; }

bool AwaitNameQuery(const std::string& host, std::chrono::seconds bound) {
  const char* fd_text = std::getenv(kSocketVariable);
  if (fd_text == nullptr) return false;
  const int fd = std::atoi(fd_text);
  const std::string wanted = WireName(host);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char query[512];
    const ssize_t n = recv(fd, query, sizeof query, MSG_DONTWAIT);
    if (n > 0 && std::string_view(query, static_cast<size_t>(n)).find(wanted) != std::string::npos)
      return true;
  }
}

bool HideDirectory(const std::string& dir) {
  if (!InPrivateNamespaces()) return false;
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return errno == ENOENT;
  return mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") == 0;
}

void RerunInPrivateNamespaces(std::chrono::seconds bound) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(test->test_suite_name()) + "." + test->name();
  TempDir dir;
  const std::string resolv = dir.file("resolv.conf"), nsswitch = dir.file("nsswitch.conf");
  const std::string output = dir.file("output");
  WriteFile(resolv, kResolvConf);
  WriteFile(nsswitch, kNsswitch);
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + name};
  std::vector<std::string> env = ChildEnvironment();
  std::vector<char*> argv = Pointers(args), envp = Pointers(env);

  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int report[2];
  ASSERT_GE(out, 0);
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0) << base::ErrnoText(errno);
  if (pid == 0)
    SetUpAndExec(report[1], out, resolv.c_str(), nsswitch.c_str(), argv.data(), envp.data());
  close(out);
  close(report[1]);
  SetupFailure failure{};
  const ssize_t got = read(report[0], &failure, sizeof failure);  // nothing once exec succeeded
  close(report[0]);

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + bound;
  pid_t done = 0;
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << name << " still running after " << bound.count()
                  << " s in private namespaces; its output:\n"
                  << ReadFile(output);
    return;
  }
  if (got == static_cast<ssize_t>(sizeof failure)) {
    const int step = failure.step >= 0 && failure.step <= kExec ? failure.step : kExec;
    GTEST_SKIP() << "no private namespaces: " << kStepNames[step] << ": "
                 << base::ErrnoText(failure.err);
  }
  const std::string printed = ReadFile(output);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << printed;
  // A filter that matched nothing would pass without running anything.
  EXPECT_NE(printed.find("[       OK ] " + name), std::string::npos) << printed;
}

}  // namespace testing_support
