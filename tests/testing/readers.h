// Readers that stand in for slow, failing and endless sources of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/io.h"

namespace testing_support {

// Hands out |data| in pieces of at most |step| bytes per Read (never more than asked for), so
// that every boundary can fall inside a token or a line. Past the end it reports the end of
// input or, when |error| is not empty, fails every Read with |error|: "" and an error make a
// source that fails at once. Counts the Reads and the bytes handed out.
class TrickleReader : public base::Reader {
 public:
  // A |step| that leaves the size of each piece to the caller's buffer.
  static constexpr size_t kAnyStep = SIZE_MAX;

  TrickleReader(std::string data, size_t step, std::string error = "");
  base::Result<size_t> Read(char* buf, size_t n) override;
  int reads() const { return reads_; }
  size_t consumed() const { return pos_; }

 private:
  std::string data_;
  size_t step_;
  std::string error_;
  size_t pos_ = 0;
  int reads_ = 0;
};

// Gives |prefix|, then |unit| over and over: a source that never ends. Counts what was read.
class EndlessReader : public base::Reader {
 public:
  EndlessReader(std::string prefix, const std::string& unit);
  base::Result<size_t> Read(char* buf, size_t n) override;
  uint64_t consumed() const { return consumed_; }

 private:
  std::string block_, rest_;
  uint64_t consumed_ = 0;
};

}  // namespace testing_support
