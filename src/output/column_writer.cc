#include "output/column_writer.h"

#include <algorithm>
#include <utility>

#include "base/utf8.h"
#include "output/chunked_writer.h"

namespace output {
namespace {

constexpr size_t kPadding = 2;

bool EndsCell(char c) { return c == '\t' || c == '\v'; }
bool EndsLine(char c) { return c == '\n' || c == '\f'; }
bool IsSeparator(char c) { return EndsCell(c) || EndsLine(c); }

void Pad(ChunkedWriter& out, size_t n) {
  static constexpr std::string_view kSpaces = "                                ";
  for (; n > kSpaces.size(); n -= kSpaces.size()) out.Append(kSpaces);
  out.Append(kSpaces.substr(0, n));
}

// Walks the held text line by line. Lines never straddle blocks.
class LineCursor {
 public:
  explicit LineCursor(const base::BlockBuffer& text) : blocks_(text.blocks()) {}

  bool done() {
    while (block_ < blocks_.size() && pos_ == blocks_[block_].size()) ++block_, pos_ = 0;
    return block_ == blocks_.size();
  }

  // The next line without its end, which goes to |end| ('\0' for the unended last line).
  std::string_view Next(char* end) {
    done();
    std::string_view b(blocks_[block_]);
    size_t i = pos_;
    while (i < b.size() && !EndsLine(b[i])) ++i;
    std::string_view line = b.substr(pos_, i - pos_);
    *end = i < b.size() ? b[i] : '\0';
    pos_ = i < b.size() ? i + 1 : i;
    return line;
  }

 private:
  const std::vector<std::string>& blocks_;
  size_t block_ = 0, pos_ = 0;
};

// One run of lines up to a form feed (or the end): where each line's cells start in |widths|,
// and every cell's width in runes (or, after PadBlocks, its padding).
struct Segment {
  std::vector<size_t> first_cell{0};
  std::vector<size_t> widths;
  size_t cells(size_t line) const { return first_cell[line + 1] - first_cell[line]; }
  size_t lines() const { return first_cell.size() - 1; }
};

// Reads the cells of the next run of lines into |s|.
void ReadSegment(LineCursor& lines, Segment& s) {
  s.first_cell.resize(1);
  s.widths.clear();
  char end;
  do {
    std::string_view line = lines.Next(&end);
    for (;;) {
      size_t i = 0;
      while (i < line.size() && !EndsCell(line[i])) ++i;
      // The unended last line's trailing text is a cell only when it holds something.
      if (i < line.size() || end != '\0' || !line.empty()) {
        s.widths.push_back(base::RuneCount(line.substr(0, i)));
      }
      if (i == line.size()) break;
      line.remove_prefix(i + 1);
    }
    s.first_cell.push_back(s.widths.size());
  } while (end == '\n' && !lines.done());
}

// Replaces the width of every cell but a line's last with its padding. The cells of column c
// in consecutive lines that all have a cell there form a block, padded to its widest cell plus
// 2; a line's last cell (the text after its last tab) is not padded. Iterative, so that lines
// with very many cells cost no stack.
void PadBlocks(Segment& s) {
  std::vector<std::pair<size_t, size_t>> blocks = {{0, s.lines()}}, next;  // ranges of lines
  for (size_t column = 0; !blocks.empty(); column++) {
    next.clear();
    for (auto [line, last] : blocks) {
      while (line < last) {
        if (s.cells(line) <= column + 1) {
          ++line;
          continue;
        }
        const size_t first = line;
        size_t width = 0;
        for (; line < last && s.cells(line) > column + 1; line++) {
          width = std::max(width, s.widths[s.first_cell[line] + column] + kPadding);
        }
        for (size_t l = first; l < line; l++) {
          size_t& w = s.widths[s.first_cell[l] + column];
          w = width - w;
        }
        next.emplace_back(first, line);
      }
    }
    blocks.swap(next);
  }
}

// Writes the lines of |s|, read again through |lines|, with their padding.
void WriteSegment(const Segment& s, LineCursor& lines, ChunkedWriter& out) {
  for (size_t l = 0; l < s.lines(); l++) {
    char end;
    std::string_view line = lines.Next(&end);
    for (size_t cell = s.first_cell[l]; cell < s.first_cell[l + 1]; cell++) {
      size_t i = 0;
      while (i < line.size() && !EndsCell(line[i])) ++i;
      out.Append(line.substr(0, i));
      if (cell + 1 == s.first_cell[l + 1]) break;
      Pad(out, s.widths[cell]);
      line.remove_prefix(i + 1);
    }
    if (end != '\0') out.Append('\n');
  }
}

}  // namespace

base::Error ColumnWriter::Write(std::string_view data) {
  text_.Append(data, line_size_);
  const std::string_view text = text_.Tail(line_size_ + data.size());
  size_t line_start = 0, cell_start = cell_start_;
  for (size_t i = line_size_; i < text.size(); i++) {
    const char c = text[i];
    if (!IsSeparator(c)) continue;
    if (EndsCell(c)) {
      if (uniform_) {
        line_widths_.push_back(base::RuneCount(text.substr(cell_start, i - cell_start)));
      }
    } else {
      EndLine(c);
      line_start = i + 1;
    }
    cell_start = i + 1;
  }
  line_size_ = text.size() - line_start;
  cell_start_ = cell_start - line_start;
  return base::Error();
}

void ColumnWriter::EndLine(char end) {
  if (uniform_) {
    if (lines_ == 0) {
      uniform_cells_ = line_widths_.size();
      widths_ = line_widths_;
    } else if (line_widths_.size() != uniform_cells_) {
      uniform_ = false;
    } else {
      for (size_t i = 0; i < uniform_cells_; i++) {
        widths_[i] = std::max(widths_[i], line_widths_[i]);
      }
    }
    if (end == '\f') uniform_ = false;
  }
  line_widths_.clear();
  ++lines_;
}

base::Error ColumnWriter::Flush() {
  ChunkedWriter out(dest_);
  // Uniform text that ends with a line end needs no per-cell data.
  if (uniform_ && line_size_ == 0) {
    WriteUniform(out);
  } else {
    WriteSegments(out);
  }
  text_.Clear();
  line_size_ = cell_start_ = 0;
  uniform_ = true;
  uniform_cells_ = 0;
  widths_.clear();
  line_widths_.clear();
  lines_ = 0;
  return out.Finish();
}

void ColumnWriter::WriteUniform(ChunkedWriter& out) const {
  LineCursor lines(text_);
  char end;
  while (!lines.done()) {
    std::string_view line = lines.Next(&end);
    for (size_t column = 0; column < uniform_cells_; column++) {
      size_t i = 0;
      while (i < line.size() && !EndsCell(line[i])) ++i;
      const std::string_view cell = line.substr(0, i);
      out.Append(cell);
      Pad(out, widths_[column] + kPadding - base::RuneCount(cell));
      line.remove_prefix(std::min(i + 1, line.size()));
    }
    out.Append(line);
    out.Append('\n');
  }
}

void ColumnWriter::WriteSegments(ChunkedWriter& out) const {
  LineCursor scan(text_), write(text_);
  Segment s;
  while (!scan.done()) {
    ReadSegment(scan, s);
    PadBlocks(s);
    WriteSegment(s, write, out);
  }
}

}  // namespace output
