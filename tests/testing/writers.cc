/*
 * Test writers: one fails after a set number of writes, the other gathers text under a mutex.
 */
#include "testing/writers.h"

namespace testing_support {

FailingWriter::FailingWriter(std::string message, int ok_writes)
    : err(base::errorf(std::move(message))), ok_writes_(ok_writes) {}

base::Error FailingWriter::Write(std::string_view data) {
  // With ok_writes_ at 2, calls 1 and 2 are kept and call 3 fails.
  if (++writes <= ok_writes_) {
    accepted.emplace_back(data);
    return base::Error();
  }
  return err;
}

base::Error SharedWriter::Write(std::string_view data) {
  std::lock_guard<std::mutex> lock(mu_);
  buf_.append(data);
  return base::Error();
}

std::string SharedWriter::str() {
  std::lock_guard<std::mutex> lock(mu_);
  return buf_;
}

}  // namespace testing_support
