// Writers that stand in for failing and shared destinations.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace testing_support {

// Accepts the first |ok_writes| writes, keeping them in |accepted|, then fails every write with
// |message|, as a closed pipe or a full disk does. Counts every call in |writes|, so a test can
// tell that nothing was written after the first failure.
class FailingWriter : public base::Writer {
 public:
  explicit FailingWriter(std::string message = "write /dev/stdout: broken pipe", int ok_writes = 0);
  base::Error Write(std::string_view data) override;

  base::Error err;  // what every failed write returns
  int writes = 0;
  std::vector<std::string> accepted;

 private:
  int ok_writes_;
};

// Collects writes from any thread.
class SharedWriter : public base::Writer {
 public:
  base::Error Write(std::string_view data) override;
  std::string str();

 private:
  std::mutex mu_;
  std::string buf_;
};

}  // namespace testing_support
