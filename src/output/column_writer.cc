#include "output/column_writer.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "base/chunked_writer.h"
#include "base/utf8.h"

namespace output {
namespace {

constexpr size_t kPadding = 2;

bool EndsCell(char c) { return c == '\t' || c == '\v'; }
bool EndsLine(char c) { return c == '\n' || c == '\f'; }

void Pad(base::ChunkedWriter& out, size_t n) {
  static constexpr std::string_view kSpaces = "                                ";
  for (; n > kSpaces.size(); n -= kSpaces.size()) out.Append(kSpaces);
  out.Append(kSpaces.substr(0, n));
}

// One line of the held text.
struct Line {
  std::string_view text;  // without its end
  char end;               // '\n', '\f', or '\0' for an unended last line
  // Whether the next line belongs to the same column blocks (a form feed ends them).
  bool continued() const { return end == '\n'; }
};

// The lines of the held text from the first on. Lines never straddle blocks.
class Lines {
 public:
  explicit Lines(const base::BlockBuffer& text) : blocks_(text.blocks()) {}

  std::optional<Line> Next() {
    while (block_ < blocks_.size() && pos_ == blocks_[block_].size()) ++block_, pos_ = 0;
    if (block_ == blocks_.size()) return std::nullopt;
    const std::string_view b(blocks_[block_]);
    size_t i = pos_;
    while (i < b.size() && !EndsLine(b[i])) ++i;
    const Line line{b.substr(pos_, i - pos_), i < b.size() ? b[i] : '\0'};
    pos_ = i < b.size() ? i + 1 : i;
    return line;
  }

 private:
  const std::vector<std::string>& blocks_;
  size_t block_ = 0, pos_ = 0;
};

// The lines of the held text from the last back. Every block but the last ends with a line end.
class LinesBackward {
 public:
  explicit LinesBackward(const base::BlockBuffer& text)
      : blocks_(text.blocks()),
        block_(blocks_.size()),
        pos_(blocks_.empty() ? 0 : blocks_.back().size()) {}

  std::optional<Line> Prev() {
    while (block_ > 0 && pos_ == 0) {
      if (--block_ > 0) pos_ = blocks_[block_ - 1].size();
    }
    if (block_ == 0) return std::nullopt;
    const std::string_view b(blocks_[block_ - 1]);
    size_t end = pos_;
    char ended_by = '\0';
    if (EndsLine(b[end - 1])) ended_by = b[--end];
    size_t start = end;
    while (start > 0 && !EndsLine(b[start - 1])) --start;
    pos_ = start;
    return Line{b.substr(start, end - start), ended_by};
  }

 private:
  const std::vector<std::string>& blocks_;
  size_t block_;  // blocks not yet walked back through, counted from the first
  size_t pos_;    // where the unwalked text of block block_ - 1 ends
};

// The cells of |line| that are padded: those a tab or vertical tab ends. The text stops at the
// end of an unended last line, so a tab there ends no padded cell.
size_t PaddedCells(const Line& line) {
  size_t n = 0;
  for (char c : line.text) n += EndsCell(c) ? 1 : 0;
  if (line.end == '\0' && n > 0 && EndsCell(line.text.back())) --n;
  return n;
}

// Takes the next cell, up to a tab, a vertical tab or the end, off the front of |rest|.
std::string_view NextCell(std::string_view& rest) {
  size_t i = 0;
  while (i < rest.size() && !EndsCell(rest[i])) ++i;
  const std::string_view cell = rest.substr(0, i);
  rest.remove_prefix(std::min(i + 1, rest.size()));
  return cell;
}

// How many padded cells of a line sit in blocks that span several lines: those whose column
// the line before or the line after (of the same blocks; 0 when none) also has. A cell alone in
// its block is padded by 2 whatever its width, so nothing is kept for it.
size_t SharedCells(size_t cells, size_t cells_before, size_t cells_after) {
  return std::min(cells, std::max(cells_before, cells_after));
}

// Ends the blocks of the columns from |keep| on: their widths go to |spans|, last column first.
template <typename Width>
void EndBlocks(std::vector<Width>& open, std::vector<Width>& spans, size_t keep) {
  while (open.size() > keep) {
    spans.push_back(open.back());
    open.pop_back();
  }
}

}  // namespace

base::Error ColumnWriter::Write(std::string_view data) {
  text_.Append(data, line_size_);
  size_t i = data.size();
  while (i > 0 && !EndsLine(data[i - 1])) --i;
  line_size_ = i == 0 ? line_size_ + data.size() : data.size() - i;
  return base::Error();
}

base::Error ColumnWriter::Flush() {
  base::ChunkedWriter out(dest_);
  // No width exceeds the bytes held.
  if (text_.size() <= UINT32_MAX) {
    LayOut<uint32_t>(out);
  } else {
    LayOut<uint64_t>(out);
  }
  text_.Clear();
  line_size_ = 0;
  return out.Finish();
}

// Two walks over the lines. The first, from the last line back, finds the width of every block
// that spans several lines: while a walk is inside a block it needs that block's running width,
// and it learns a block's width only at its far end. Walking back, the widths come out first
// line last, so the second walk, from the first line on, pops each one off |spans| as it enters
// its block and pads the cells as it writes them.
template <typename Width>
void ColumnWriter::LayOut(base::ChunkedWriter& out) const {
  std::vector<Width> spans;  // widths of the blocks the forward walk has yet to enter
  std::vector<Width> open;   // the width of each shared column's block at the current line
  LinesBackward back(text_);
  std::optional<Line> line = back.Prev();
  size_t cells = line ? PaddedCells(*line) : 0;
  size_t cells_after = 0;
  while (line) {
    const std::optional<Line> before = back.Prev();
    const size_t before_cells = before ? PaddedCells(*before) : 0;
    const size_t cells_before = before && before->continued() ? before_cells : 0;
    EndBlocks(open, spans, cells);  // the blocks of the columns this line lacks start after it
    std::string_view rest = line->text;
    for (size_t c = 0, shared = SharedCells(cells, cells_before, cells_after); c < shared; c++) {
      const auto width = static_cast<Width>(base::RuneCount(NextCell(rest)));
      if (c < open.size()) {
        open[c] = std::max(open[c], width);
      } else {
        open.push_back(width);
      }
    }
    const bool continued = before && before->continued();
    if (!continued) EndBlocks(open, spans, 0);
    cells_after = continued ? cells : 0;
    line = before;
    cells = before_cells;
  }

  Lines forward(text_);
  line = forward.Next();
  cells = line ? PaddedCells(*line) : 0;
  size_t cells_before = 0;
  while (line) {
    const std::optional<Line> after = forward.Next();
    const size_t after_cells = after ? PaddedCells(*after) : 0;
    const size_t shared = SharedCells(cells, cells_before, line->continued() ? after_cells : 0);
    if (open.size() > cells) open.resize(cells);
    while (open.size() < shared) {
      open.push_back(spans.back());
      spans.pop_back();
    }
    std::string_view rest = line->text;
    for (size_t c = 0; c < cells; c++) {
      const std::string_view cell = NextCell(rest);
      out.Append(cell);
      Pad(out, c < shared ? open[c] + kPadding - base::RuneCount(cell) : kPadding);
    }
    out.Append(NextCell(rest));
    if (line->end != '\0') out.Append('\n');
    if (!line->continued()) open.clear();
    cells_before = line->continued() ? cells : 0;
    line = after;
    cells = after_cells;
  }
}

}  // namespace output
