// Output buffering shared by the writers: collect text, hand it on in large chunks.
#pragma once

#include <string>
#include <string_view>

#include "base/io.h"

namespace base {

// Buffers text for |dest| and writes it in chunks of about 64 KiB. After the first failed
// write nothing more is written and that error is kept. Not thread-safe.
class ChunkedWriter {
 public:
  explicit ChunkedWriter(base::Writer& dest) : dest_(dest) {}

  void Append(std::string_view s) {
    buf_.append(s);
    if (buf_.size() >= kChunk) Drain();
  }
  void Append(char c) {
    buf_.push_back(c);
    if (buf_.size() >= kChunk) Drain();
  }
  // The first error of a write so far.
  const base::Error& error() const { return err_; }
  // Writes what is buffered; returns the first error seen by any write.
  base::Error Finish() {
    Drain();
    return err_;
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  void Drain();

  base::Writer& dest_;
  std::string buf_;
  base::Error err_;
};

}  // namespace base
