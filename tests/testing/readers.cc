/*
 * Both readers copy from a string they hold and move past what they handed out; a Read may return
 * less than was asked for.
 */
#include "testing/readers.h"

#include <algorithm>

namespace testing_support {

TrickleReader::TrickleReader(std::string data, size_t step, std::string error)
    : data_(std::move(data)), step_(step), error_(std::move(error)) {}

base::Result<size_t> TrickleReader::Read(char* buf, size_t n) {
  ++reads_;
  if (pos_ == data_.size() && !error_.empty()) return base::errorf(error_);
  // With a large enough buffer, "abcde" and a step of 2 give 2, 2 and 1 bytes, then 0 for the end.
  const size_t k = std::min({n, step_, data_.size() - pos_});
  data_.copy(buf, k, pos_);
  pos_ += k;
  return k;
}

EndlessReader::EndlessReader(std::string prefix, const std::string& unit)
    : rest_(std::move(prefix)) {
  while (block_.size() < 4096) block_ += unit;  // whole units, copied a block at a time
}

base::Result<size_t> EndlessReader::Read(char* buf, size_t n) {
  // Refilled only once empty, so a Read stops short where the prefix or a block ends.
  if (rest_.empty()) rest_ = block_;
  const size_t k = std::min(n, rest_.size());
  rest_.copy(buf, k);
  rest_.erase(0, k);
  consumed_ += k;
  return k;
}

}  // namespace testing_support
