// Files handled whole: exclusive temporary files, atomic replacement and whole-file reads.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base {

// What TempFile::Commit does to install a file, and the words its errors start with.
struct CommitSteps {
  mode_t mode = 0600;  // the installed file's mode
  std::string_view chmod = "chmod temp file";
  std::string_view sync = "sync temp file";
  std::string_view rename = "rename temp file";
  // Asked after the sync, just before the rename: an error it returns stops the commit, comes back
  // as it is, and leaves the target as it was.
  std::function<Error()> before_rename;
};

// A temporary file made by CreateTempFile, open for writing. It owns its descriptor and its name:
// unless committed, dropping it removes the name and then closes the file (the name goes first,
// while the lock still marks the file as ours); a committed one is only closed. Errors of that
// cleanup are ignored. While the descriptor is open the file is locked (flock), which tells
// RemoveStaleTempFiles that its writer is alive. Move-only; a moved-from TempFile owns nothing.
class TempFile {
 public:
  // Owns nothing.
  TempFile() = default;
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  // The open descriptor and the temporary name; -1 and empty once closed or moved from.
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Installs the file as |target|: sets steps.mode, syncs, asks steps.before_rename, renames it
  // over |target| (the lock held until it is in place), then syncs the directory (best effort,
  // failures ignored: the file is in place by then). A failed step leaves |target| as it was
  // and the file uncommitted, so that dropping it removes it. Errors: "<steps.chmod>: chmod
  // <path>: <reason>", "<steps.sync>: sync <path>: <reason>", before_rename's own, "<steps.rename>:
  // rename <path> <target>: <reason>".
  Error Commit(const std::string& target, const CommitSteps& steps);

  // Closes the file now (removing its name first unless committed). Fails with "close <path>:
  // <reason>"; the descriptor is released either way.
  Error Close();

 private:
  friend Result<TempFile> CreateTempFile(std::string_view dir, std::string_view pattern);
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

  int fd_ = -1;
  std::string path_;
  bool committed_ = false;
};

// Creates a new file in |dir| whose name is |pattern| with its one "*" replaced by random
// digits (".config.*.tmp"), exclusively (an existing name is never reused: another is drawn)
// and with mode 0600, and locks it. Fails with "open <path>: <reason>".
Result<TempFile> CreateTempFile(std::string_view dir, std::string_view pattern);

// Removes the files in |dir| that CreateTempFile made from |pattern| and that no open descriptor
// locks any more: leftovers of a process that was killed before it could remove them. Files of
// live writers, and names that only resemble the pattern, stay. Best effort: what cannot be
// opened, locked or removed is left alone, and nothing is reported.
void RemoveStaleTempFiles(const std::string& dir, std::string_view pattern);

// Replaces the file at |path| with |data| in one step: writes a temporary file named by
// |pattern| in the same directory, commits it over |path| with |mode| (TempFile::Commit) and
// closes it. The temporary name is removed on every failure, so a failure leaves |path| as it
// was and no temporary file behind. Errors start with the failed step:
// "create temp file: ", "write temp file: ", "chmod temp file: ", "sync temp file: ",
// "rename temp file: ", "close temp file: ".
Error ReplaceFile(const std::string& path, std::string_view data, std::string_view pattern,
                  mode_t mode);

// The directory part of |path|: everything before the last "/", "." when there is none, "/"
// for a file in the root.
std::string DirName(std::string_view path);

// Creates |dir| and its missing parents with |mode|; an existing directory keeps its mode.
// Fails with "mkdir <path>: <reason>" (also when a path element is not a directory).
Error MakeDirs(const std::string& dir, unsigned mode);

// Reads the file at |path| whole, or its first |limit| bytes when it is longer (so a huge file or
// a device never exhausts memory). Fails with "open <path>: <reason>" or "read <path>: <reason>";
// |err_no|, when not null, receives the errno of the failure (ENOENT for a missing file).
Result<std::string> ReadFile(const std::string& path, int* err_no = nullptr,
                             size_t limit = std::string::npos);

// ReadFile for files that must be regular: a FIFO, a device or a socket fails at once with
// "read <path>: not a regular file" (|err_no| EINVAL), without waiting for a writer or reading
// a device; a directory fails with "read <path>: is a directory" (EISDIR).
Result<std::string> ReadRegularFile(const std::string& path, int* err_no = nullptr,
                                    size_t limit = std::string::npos);

// Rewrites the regular file at |path| in place with |data| (truncated, then written), creating it
// with |mode| when missing. A FIFO, a device or a socket in its place fails at once with "write
// <path>: not a regular file", without waiting for a reader or writing to the device. Other
// failures name the step: "open <path>: <reason>" (also "stat", "truncate", "write", "close").
Error RewriteRegularFile(const std::string& path, std::string_view data, mode_t mode);

}  // namespace base
