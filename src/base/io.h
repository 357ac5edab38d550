// Byte streams with error values: the program's standard streams, files and in-memory buffers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base {

// A sink of bytes. Write either writes all of |data| or returns the error that stopped it.
class Writer {
 public:
  virtual ~Writer() = default;
  virtual Error Write(std::string_view data) = 0;
  // True when the bytes reach a terminal, which acts on control characters in them (see
  // base/terminal_text.h). Decided once, when the writer is made.
  virtual bool IsTerminal() const { return false; }
};

// A source of bytes read by pulling. Read returns the number of bytes placed in |buf| (at most
// |n|); 0 means end of input. Errors are returned as values.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual Result<size_t> Read(char* buf, size_t n) = 0;
};

// Writes to a file descriptor that it does not own, one WriteAll per Write. |name| names
// the stream in errors: "write /dev/stdout: broken pipe".
class FdWriter : public Writer {
 public:
  FdWriter(int fd, std::string name);
  Error Write(std::string_view data) override;
  bool IsTerminal() const override { return terminal_; }

 private:
  int fd_;
  std::string name_;
  bool terminal_;  // isatty(fd) at construction
};

// Reads from a file descriptor that it does not own. Errors read "read <name>: <reason>".
class FdReader : public Reader {
 public:
  FdReader(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  Result<size_t> Read(char* buf, size_t n) override;

 private:
  int fd_;
  std::string name_;
};

// Collects everything written; never fails. |terminal| makes it stand in for a terminal (tests).
class StringWriter : public Writer {
 public:
  explicit StringWriter(bool terminal = false) : terminal_(terminal) {}
  Error Write(std::string_view data) override {
    buf_.append(data);
    return Error();
  }
  bool IsTerminal() const override { return terminal_; }
  const std::string& str() const { return buf_; }
  void clear() { buf_.clear(); }

 private:
  std::string buf_;
  bool terminal_;
};

// Reads from a fixed string.
class StringReader : public Reader {
 public:
  explicit StringReader(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(char* buf, size_t n) override;

 private:
  std::string data_;
  size_t pos_ = 0;
};

// Fills each of the descriptors 0, 1 and 2 that the process was started without with a path-only
// descriptor of "/" (which exists in every root, a bare chroot without /dev included), so that
// reading or writing it fails with "bad file descriptor" just as the closed one would. Then
// nothing the program opens later (an event fd, a socket, a file) can become a standard stream.
// Call first thing in main.
void GuardStandardFds();

// The reason text of an errno value, in lower case as the program prints it ("broken pipe",
// "no such file or directory").
std::string ErrnoText(int err);

// "<op> <path>: <reason>" for an errno value, e.g. "open /x: permission denied".
Error PathError(std::string_view op, std::string_view path, int err);

// Writes all of |data| to |fd|, going on after short writes and interrupted calls. Fails with
// "write <name>: <reason>" when write(2) does.
Error WriteAll(int fd, std::string_view data, std::string_view name);

}  // namespace base
