#include "base/tempfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <utility>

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

// The two ends of a pattern around its "*".
struct PatternEnds {
  std::string_view prefix, suffix;
};

PatternEnds SplitPattern(std::string_view pattern) {
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) return {pattern, ""};
  return {pattern.substr(0, star), pattern.substr(star + 1)};
}

// True for a name CreateTempFile can have drawn from |p|: the random part is 1 to 10 digits.
bool DrawnFrom(std::string_view name, PatternEnds p) {
  if (name.size() <= p.prefix.size() + p.suffix.size() || !name.starts_with(p.prefix) ||
      !name.ends_with(p.suffix)) {
    return false;
  }
  std::string_view digits =
      name.substr(p.prefix.size(), name.size() - p.prefix.size() - p.suffix.size());
  return digits.size() <= 10 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes |name| in |dir_fd| when it is a regular file that nobody holds locked.
void RemoveIfUnlocked(int dir_fd, const char* name) {
  int fd = ::openat(dir_fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat held, named;
  // The name must still be the file that was locked when it is removed.
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::fstatat(dir_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
      named.st_ino == held.st_ino) {
    ::unlinkat(dir_fd, name, 0);
  }
  ::close(fd);
}

// Puts a rename in |dir| on disk. Best effort: the file is in place already, and a failure here
// leaves it as safe as the rename alone did.
void SyncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

Result<TempFile> CreateTempFile(std::string_view dir, std::string_view pattern) {
  const PatternEnds ends = SplitPattern(pattern);
  std::string base(dir.empty() ? "." : dir);
  if (base.back() != '/') base += '/';
  for (int attempt = 0;; ++attempt) {
    std::string path = base;
    path += ends.prefix;
    path += std::to_string(RandomNumber());
    path += ends.suffix;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno != EEXIST || attempt >= 10000) return PathError("open", path, errno);
      continue;
    }
    // Until the lock is taken another process's RemoveStaleTempFiles may see the new file as a
    // leftover: when it holds the lock or has removed the name, draw another name.
    struct stat st;
    const bool lost = (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) ||
                      (::fstat(fd, &st) == 0 && st.st_nlink == 0);
    if (!lost) return TempFile{fd, std::move(path)};
    ::close(fd);
  }
}

void RemoveStaleTempFiles(const std::string& dir, std::string_view pattern) {
  const PatternEnds ends = SplitPattern(pattern);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return;
  while (const dirent* e = ::readdir(d)) {
    if (DrawnFrom(e->d_name, ends)) RemoveIfUnlocked(::dirfd(d), e->d_name);
  }
  ::closedir(d);
}

TempFile::TempFile(TempFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::exchange(other.path_, {})),
      committed_(other.committed_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    (void)Close();  // cleanup of the file given up, best effort as in the destructor
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::exchange(other.path_, {});
    committed_ = other.committed_;
  }
  return *this;
}

// Best effort: a destructor has no caller to report a failed cleanup to.
TempFile::~TempFile() { (void)Close(); }

Error TempFile::Commit(const std::string& target, const CommitSteps& steps) {
  if (::fchmod(fd_, steps.mode) != 0) return wrap(steps.chmod, PathError("chmod", path_, errno));
  // On disk before its name replaces the old file: a crash must not leave a hollow one.
  if (::fsync(fd_) != 0) return wrap(steps.sync, PathError("sync", path_, errno));
  if (steps.before_rename) {
    if (Error err = steps.before_rename()) return err;
  }
  // Renamed while still open and locked, so that no other process takes it for a leftover.
  if (::rename(path_.c_str(), target.c_str()) != 0) {
    return wrap(steps.rename, PathError("rename", path_ + " " + target, errno));
  }
  committed_ = true;
  SyncDirectory(DirName(target));
  return Error();
}

Error TempFile::Close() {
  const std::string path = std::exchange(path_, {});
  if (!committed_ && !path.empty()) ::unlink(path.c_str());
  if (fd_ < 0) return Error();
  // close(2) releases the descriptor even when it reports an error.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return PathError("close", path, errno);
  return Error();
}

Error ReplaceFile(const std::string& path, std::string_view data, std::string_view pattern,
                  mode_t mode) {
  auto created = CreateTempFile(DirName(path), pattern);
  if (!created.ok()) return wrap("create temp file", created.error());
  TempFile& tmp = created.value();
  if (Error err = WriteAll(tmp.fd(), data, tmp.path())) return wrap("write temp file", err);
  CommitSteps steps;
  steps.mode = mode;
  if (Error err = tmp.Commit(path, steps)) return err;
  if (Error err = tmp.Close()) return wrap("close temp file", err);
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

Error RewriteRegularFile(const std::string& path, std::string_view data, mode_t mode) {
  // Without O_NONBLOCK, opening a FIFO for writing waits for a reader; with it, a FIFO that has
  // none fails at once (ENXIO), and one that has is refused below before anything is written.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    if (errno == ENXIO) return Error::New("write " + path + ": not a regular file");
    return PathError("open", path, errno);
  }
  struct stat st {};
  Error err;
  if (::fstat(fd, &st) != 0) {
    err = PathError("stat", path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    err = Error::New("write " + path + ": not a regular file");
  } else if (::ftruncate(fd, 0) != 0) {
    err = PathError("truncate", path, errno);
  } else {
    err = FdWriter(fd, path).Write(data);
  }
  if (::close(fd) != 0 && !err) err = PathError("close", path, errno);
  return err;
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
