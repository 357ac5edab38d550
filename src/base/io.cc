/*
 * Turns read and write system calls into streams with error values. Interrupted calls are retried,
 * and other failures go through PathError, which takes the errno value as an argument and puts the
 * operation and stream name before the reason.
 */
#include "base/io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/utf8.h"

namespace base {

void GuardStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means the descriptor is closed; an open one must keep what it refers to.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is |fd|: the ones below it are open by now.
    ::open("/", O_PATH);
  }
}

std::string ErrnoText(int err) {
  std::string s = strerror(err);
  if (!s.empty()) s[0] = LowerASCII(s[0]);
  return s;
}

Error PathError(std::string_view op, std::string_view path, int err) {
  std::string s(op);
  s += ' ';
  s += path;
  s += ": ";
  s += ErrnoText(err);
  return Error::New(std::move(s));
}

FdWriter::FdWriter(int fd, std::string name)
    : fd_(fd), name_(std::move(name)), terminal_(::isatty(fd) == 1) {}

Error WriteAll(int fd, std::string_view data, std::string_view name) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return PathError("write", name, errno);
    }
    // A short write is no error: if 3 of 10 bytes were taken, the next pass writes the other 7.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return Error();
}

Error FdWriter::Write(std::string_view data) { return WriteAll(fd_, data, name_); }

Result<size_t> FdReader::Read(char* buf, size_t n) {
  for (;;) {
    ssize_t got = ::read(fd_, buf, n);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return PathError("read", name_, errno);
  }
}

Result<size_t> StringReader::Read(char* buf, size_t n) {
  // Once everything is read this is 0, which signals end of input.
  size_t k = std::min(n, data_.size() - pos_);
  std::memcpy(buf, data_.data() + pos_, k);
  pos_ += k;
  return k;
}

}  // namespace base
