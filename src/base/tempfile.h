// Files handled whole: exclusive temporary files, atomic replacement and whole-file reads.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace base {

// A temporary file just created, open for writing. The caller owns |fd| (closes it) and the
// name (removes it when the file is not kept). While |fd| is open the file is locked (flock), which
// tells RemoveStaleTempFiles that its writer is alive.
struct TempFile {
  int fd = -1;
  std::string path;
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
// |pattern| in the same directory, sets |mode|, syncs, renames it over |path| and closes it (the
// lock held until it is in place). The temporary name is removed on every failure, so a failure
// leaves |path| as it was and no temporary file behind. Errors start with the failed step:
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
