#include "devconsole/data_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "base/io.h"

namespace devconsole {
namespace {

std::string DirOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

base::Error WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::errorf(base::ErrnoText(errno));
    data.remove_prefix(static_cast<size_t>(n));
  }
  return base::Error();
}

}  // namespace

base::Error WriteFileAtomic(const std::string& path, std::string_view data) {
  std::string tmp = path + ".XXXXXX.tmp";
  int fd = mkstemps(tmp.data(), 4);
  if (fd < 0) return base::PathError("create temp file", tmp, errno);
  auto fail = [&](std::string_view op, int err) {
    if (fd >= 0) close(fd);
    unlink(tmp.c_str());
    return base::PathError(op, tmp, err);
  };
  if (base::Error err = WriteAll(fd, data)) {
    close(fd);
    unlink(tmp.c_str());
    return base::wrap("write " + tmp, err);
  }
  if (fchmod(fd, 0600) != 0) return fail("chmod", errno);
  if (fsync(fd) != 0) return fail("sync", errno);
  int closed = close(fd);
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (rename(tmp.c_str(), path.c_str()) != 0) return fail("rename", errno);
  // The rename itself is durable only once the directory is synced.
  if (int dir = open(DirOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return base::Error();
}

base::Error LoadDataFile(const std::string& path, Store& store) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return base::Error();
    return base::wrap("read data file", base::PathError("open", path, errno));
  }
  Json data;
  try {
    data = Json::parse(in);
  } catch (const Json::exception& e) {
    return base::errorf("parse data file " + path + ": " + e.what());
  }
  if (base::Error err = store.Restore(data)) return base::wrap("parse data file " + path, err);
  return base::Error();
}

DataSaver::DataSaver(std::string path, const Store& store)
    : path_(std::move(path)), store_(store), thread_([this] { Loop(); }) {}

DataSaver::~DataSaver() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void DataSaver::Schedule() {
  {
    std::lock_guard lock(mu_);
    dirty_ = true;
  }
  cv_.notify_all();
}

base::Error DataSaver::Flush() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return !dirty_ && !writing_; });
  return last_err_;
}

base::Error DataSaver::SaveNow() {
  std::string text = store_.Snapshot().dump(2) + "\n";
  return WriteFileAtomic(path_, text);
}

void DataSaver::Loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return dirty_ || stop_; });
    if (!dirty_) return;  // stopping with nothing left to write
    dirty_ = false;
    writing_ = true;
    lock.unlock();
    base::Error err = SaveNow();
    if (err) std::fprintf(stderr, "oxlen-console-dev: save data file: %s\n", err.message().c_str());
    lock.lock();
    writing_ = false;
    last_err_ = err;
    cv_.notify_all();
  }
}

}  // namespace devconsole
