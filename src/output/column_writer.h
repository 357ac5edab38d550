// Aligns tab-separated cells into columns (elastic tabstops) for the table output.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"

namespace output {

// Collects text whose cells end with a tab and whose lines end with "\n", and on Flush writes it
// with every cell padded to the width of its column block plus 2 spaces. A column block is a
// run of consecutive lines that have a cell in that column; the text after the last tab of a
// line is not a cell and is written unpadded. Widths count runes. Nothing reaches the
// destination before Flush. Not thread-safe.
class ColumnWriter : public base::Writer {
 public:
  explicit ColumnWriter(base::Writer& dest) : dest_(dest) {}

  // Buffers |data|; never fails.
  base::Error Write(std::string_view data) override;

  // Writes all buffered text (a last line without "\n" stays without it) and returns the
  // destination's error, if any.
  base::Error Flush();

 private:
  struct Cell {
    std::string text;
    size_t width = 0;  // runes
  };
  using Line = std::vector<Cell>;

  void EndCell();
  void EndLine();
  // Lays out the pending lines into formatted_ and clears them; a form feed does this too, so
  // that it ends every column block.
  void FormatPending();
  void Format(size_t line0, size_t line1, std::vector<size_t>& widths);
  void WriteLines(size_t line0, size_t line1, const std::vector<size_t>& widths);

  base::Writer& dest_;
  std::vector<Line> lines_{Line{}};
  Cell cell_;
  std::string formatted_;
};

}  // namespace output
