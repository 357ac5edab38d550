// Aligns tab-separated cells into columns (elastic tabstops) for the table output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/block_buffer.h"
#include "base/io.h"

namespace output {

class ChunkedWriter;

// Collects text whose cells end with a tab and whose lines end with "\n", and on Flush writes it
// with every cell padded to the width of its column block plus 2 spaces. A column block is a
// run of consecutive lines that have a cell in that column; the text after the last tab of a
// line is not a cell and is written unpadded. A vertical tab ends a cell like a tab; a form feed
// ends a line and every column block. Widths count runes. Nothing reaches the destination
// before Flush, which writes in chunks of about 64 KiB. Memory: the text as written, plus a
// width per cell only when lines differ in their number of cells. Not thread-safe.
class ColumnWriter : public base::Writer {
 public:
  explicit ColumnWriter(base::Writer& dest) : dest_(dest) {}

  // Buffers |data|; never fails.
  base::Error Write(std::string_view data) override;

  // Writes all buffered text (a last line without "\n" stays without it) and returns the
  // destination's first error, if any. The writer is empty afterwards.
  base::Error Flush();

 private:
  void EndLine(char end);
  void WriteUniform(ChunkedWriter& out) const;
  void WriteSegments(ChunkedWriter& out) const;

  base::Writer& dest_;
  base::BlockBuffer text_;  // everything written, each line whole within one block
  size_t line_size_ = 0;    // bytes of the current (last) line so far
  size_t cell_start_ = 0;   // where the current cell starts within the current line

  // While every finished line has the same number of cells and no form feed came, the column
  // widths are known as lines arrive and no per-cell data is kept.
  bool uniform_ = true;
  size_t uniform_cells_ = 0;         // cells ended by a tab in each line (when there is a line)
  std::vector<size_t> widths_;       // widest cell of each column, in runes
  std::vector<size_t> line_widths_;  // widths of the current line's cells ended by a tab
  size_t lines_ = 0;
};

}  // namespace output
