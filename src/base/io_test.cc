#include "base/io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "testing/file_io.h"
#include "testing/temp_dir.h"

namespace base {
namespace {

using testing_support::TempDir;

TEST(WriteAll, WritesEverythingOrNamesTheFailure) {
  const std::string big(3 * 1024 * 1024 + 7, 'x');  // more than one write(2) may take
  struct Case {
    const char* name;
    const char* device;      // written instead of a fresh file in a scratch directory
    rlim_t file_limit;       // RLIM_INFINITY: none
    std::string want_error;  // empty: success
    size_t want_size;        // bytes in the file afterwards
  };
  const Case cases[] = {
      {"whole", nullptr, RLIM_INFINITY, "", big.size()},
      // The first write stops short at the limit; the next one reports why.
      {"short then failing", nullptr, 4096, "write f: file too large", 4096},
      {"full device", "/dev/full", RLIM_INFINITY, "write f: no space left on device", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = c.device != nullptr ? c.device : dir.file("f");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const rlimit limit = {c.file_limit, old_limit.rlim_max};
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const Error err = WriteAll(fd, big, "f");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    ::close(fd);
    EXPECT_EQ(err.message(), c.want_error);
    if (c.device == nullptr) {
      const std::string got = testing_support::ReadFile(path);
      EXPECT_EQ(got.size(), c.want_size);
      EXPECT_EQ(got, big.substr(0, c.want_size));
    }
  }
  EXPECT_EQ(WriteAll(-1, "x", "none").message(), "write none: bad file descriptor");
}

}  // namespace
}  // namespace base
