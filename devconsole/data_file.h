// The --data file: the store's users, tokens and domains as JSON, replaced atomically.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "base/error.h"
#include "devconsole/store.h"

namespace devconsole {

// Loads |path| into |store|. A missing file is an empty start, not an error; an unreadable or
// malformed one fails with "read data file: ..." or "parse data file <path>: ...".
base::Error LoadDataFile(const std::string& path, Store& store);

// Keeps the data file in step with a store from a background thread: Schedule() asks for a save,
// and bursts of changes are coalesced into one write of the newest state. Each write replaces
// the file atomically (mode 0600), so a crash leaves the previous or the new state, never half.
class DataSaver {
 public:
  DataSaver(std::string path, const Store& store);
  // Writes any pending change, then stops the thread.
  ~DataSaver();
  DataSaver(const DataSaver&) = delete;
  DataSaver& operator=(const DataSaver&) = delete;

  // Asks for a save soon; never blocks on the disk. Safe from any thread.
  void Schedule();
  // Writes any pending change and waits for it. Returns the error of the last write, if any.
  base::Error Flush();

 private:
  void Loop();
  base::Error SaveNow();

  const std::string path_;
  const Store& store_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool dirty_ = false, stop_ = false, writing_ = false;
  base::Error last_err_;
  std::thread thread_;
};

}  // namespace devconsole
