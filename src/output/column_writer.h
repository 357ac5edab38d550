// Aligns tab-separated cells into columns (elastic tabstops) for the table output.
#pragma once

#include <string>
#include <string_view>

#include "base/block_buffer.h"
#include "base/io.h"

namespace base {
class ChunkedWriter;
}  // namespace base

namespace output {

// Collects text whose cells end with a tab and whose lines end with "\n", and on Flush writes it
// with every cell padded to the width of its column block plus 2 spaces. A column block is a
// run of consecutive lines that have a cell in that column; the text after the last tab of a
// line is not a cell and is written unpadded. A vertical tab ends a cell like a tab; a form feed
// ends a line and every column block. Widths count runes. Nothing reaches the destination
// before Flush, which writes in chunks of about 64 KiB. Memory: the text as written, plus one
// number for each column that a line shares with the line before or after it and for each
// block that spans several lines; nothing for a cell alone in its block, so tabs or line breaks
// inside cells cost no more than their bytes. Not thread-safe.
class ColumnWriter : public base::Writer {
 public:
  explicit ColumnWriter(base::Writer& dest) : dest_(dest) {}

  // Buffers |data|; never fails.
  base::Error Write(std::string_view data) override;

  // Writes all buffered text (a last line without "\n" stays without it) and returns the
  // destination's first error, if any. The writer is empty afterwards.
  base::Error Flush();

 private:
  // Lays out the held text into |out|, counting widths in |Width|, which must hold the size of
  // the text.
  template <typename Width>
  void LayOut(base::ChunkedWriter& out) const;

  base::Writer& dest_;
  base::BlockBuffer text_;  // everything written, each line whole within one block
  size_t line_size_ = 0;    // bytes of the current (last) line so far
};

}  // namespace output
