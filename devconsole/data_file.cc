/*
 * Fills a store from a JSON file and writes the store back from a background thread. Schedule
 * marks the data dirty, Loop saves a snapshot, and Flush waits until no write is pending or
 * running. They share the flags and the last error under mu_, and one condition variable wakes
 * both sides.
 */
#include "devconsole/data_file.h"

#include <cerrno>
#include <cstdio>

#include "base/tempfile.h"

namespace devconsole {

base::Error LoadDataFile(const std::string& path, Store& store) {
  int err_no = 0;
  auto text = base::ReadFile(path, &err_no);
  if (!text.ok()) {
    // A missing file counts as success and leaves the store as it was.
    if (err_no == ENOENT) return base::Error();
    return base::wrap("read data file", text.error());
  }
  Json data;
  try {
    data = Json::parse(*text);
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
    // Loop returns only once dirty_ is false, so a pending change is still written before the join
    // ends.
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
  // Without a slash, npos + 1 wraps to 0 and the whole path is the name. For data/x.json the
  // temporary pattern is .x.json.*.tmp.
  std::string name = path_.substr(path_.rfind('/') + 1);
  return base::ReplaceFile(path_, store_.Snapshot().dump(2) + "\n", "." + name + ".*.tmp", 0600);
}

void DataSaver::Loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    cv_.wait(lock, [&] { return dirty_ || stop_; });
    if (!dirty_) return;  // stopping with nothing left to write
    // Cleared before the snapshot, so a Schedule during the write sets it again and causes another
    // pass.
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
