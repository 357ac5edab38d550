#include "base/tempfile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "base/io.h"

namespace base {
namespace {

uint32_t RandomNumber() {
  uint32_t r;
  if (getrandom(&r, sizeof r, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof r)) return r;
  // No entropy at hand: the exclusive create still keeps names unique, this only spreads them.
  static uint32_t seed = static_cast<uint32_t>(time(nullptr)) ^ static_cast<uint32_t>(getpid());
  seed = seed * 1664525u + 1013904223u;
  return seed;
}

// Closes |fd| when still open and removes |path|, ignoring errors: the way out of ReplaceFile.
class TempCleanup {
 public:
  explicit TempCleanup(TempFile& t) : t_(t) {}
  ~TempCleanup() {
    if (t_.fd >= 0) ::close(t_.fd);
    ::unlink(t_.path.c_str());
  }

 private:
  TempFile& t_;
};

}  // namespace

Result<TempFile> CreateTempFile(std::string_view dir, std::string_view pattern) {
  size_t star = pattern.find('*');
  std::string_view prefix = pattern.substr(0, star);
  std::string_view suffix = star == std::string_view::npos ? "" : pattern.substr(star + 1);
  std::string base(dir.empty() ? "." : dir);
  if (base.back() != '/') base += '/';
  for (int attempt = 0;; ++attempt) {
    std::string path = base;
    path += prefix;
    path += std::to_string(RandomNumber());
    path += suffix;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) return TempFile{fd, std::move(path)};
    if (errno != EEXIST || attempt >= 10000) return PathError("open", path, errno);
  }
}

Error ReplaceFile(const std::string& path, std::string_view data, std::string_view pattern,
                  mode_t mode) {
  auto created = CreateTempFile(DirName(path), pattern);
  if (!created.ok()) return wrap("create temp file", created.error());
  TempFile& tmp = created.value();
  TempCleanup cleanup(tmp);

  while (!data.empty()) {
    ssize_t n = ::write(tmp.fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return wrap("write temp file", PathError("write", tmp.path, errno));
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  if (::fchmod(tmp.fd, mode) != 0) {
    return wrap("chmod temp file", PathError("chmod", tmp.path, errno));
  }
  if (::fsync(tmp.fd) != 0) return wrap("sync temp file", PathError("sync", tmp.path, errno));
  int fd = tmp.fd;
  tmp.fd = -1;  // close(2) releases the descriptor even when it reports an error
  if (::close(fd) != 0) return wrap("close temp file", PathError("close", tmp.path, errno));
  if (::rename(tmp.path.c_str(), path.c_str()) != 0) {
    return wrap("rename temp file", PathError("rename", tmp.path + " " + path, errno));
  }
  return Error();
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

namespace {

Result<std::string> ReadWhole(const std::string& path, int* err_no, size_t limit,
                              bool regular_only) {
  auto fail = [&](std::string_view op, int e) -> Error {
    if (err_no != nullptr) *err_no = e;
    return PathError(op, path, e);
  };
  // Without O_NONBLOCK, opening a FIFO waits for a writer; such a file is refused below anyway.
  const int flags = O_RDONLY | O_CLOEXEC | (regular_only ? O_NONBLOCK | O_NOCTTY : 0);
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return fail("open", errno);
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (regular_only && !regular) {
    ::close(fd);
    // A directory fails as its read would; anything else is refused by name.
    if (S_ISDIR(st.st_mode)) return fail("read", EISDIR);
    if (err_no != nullptr) *err_no = EINVAL;
    return Error::New("read " + path + ": not a regular file");
  }
  std::string data;
  if (regular) data.reserve(std::min(static_cast<size_t>(st.st_size), limit));
  char buf[64 * 1024];
  while (data.size() < limit) {
    ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - data.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail("read", e);
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, int* err_no, size_t limit) {
  return ReadWhole(path, err_no, limit, false);
}

Result<std::string> ReadRegularFile(const std::string& path, int* err_no, size_t limit) {
  return ReadWhole(path, err_no, limit, true);
}

Error MakeDirs(const std::string& dir, unsigned mode) {
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? Error() : PathError("mkdir", dir, ENOTDIR);
  }
  std::string parent = DirName(dir);
  if (parent != dir) {
    if (Error err = MakeDirs(parent, mode)) return err;
  }
  if (::mkdir(dir.c_str(), static_cast<mode_t>(mode)) != 0) {
    int e = errno;  // a concurrent creator may have won; that is fine
    if (e != EEXIST || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return PathError("mkdir", dir, e);
    }
  }
  return Error();
}

}  // namespace base
