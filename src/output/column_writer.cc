#include "output/column_writer.h"

#include <algorithm>

#include "base/utf8.h"

namespace output {
namespace {
constexpr size_t kPadding = 2;
}  // namespace

base::Error ColumnWriter::Write(std::string_view data) {
  size_t start = 0;
  for (size_t i = 0; i < data.size(); i++) {
    const char c = data[i];
    if (c != '\t' && c != '\v' && c != '\n' && c != '\f') continue;
    cell_.text.append(data.substr(start, i - start));
    start = i + 1;
    if (c == '\t' || c == '\v') {
      EndCell();
    } else {
      EndLine();
      if (c == '\f') FormatPending();
    }
  }
  cell_.text.append(data.substr(start));
  return base::Error();
}

void ColumnWriter::EndCell() {
  cell_.width = base::RuneCount(cell_.text);
  lines_.back().push_back(std::move(cell_));
  cell_ = Cell{};
}

void ColumnWriter::EndLine() {
  EndCell();
  lines_.emplace_back();
}

void ColumnWriter::FormatPending() {
  std::vector<size_t> widths;
  Format(0, lines_.size(), widths);
  // Only the unterminated last line stays pending; it is empty right after a line end.
  lines_.erase(lines_.begin(), lines_.end() - 1);
}

base::Error ColumnWriter::Flush() {
  if (!cell_.text.empty()) EndCell();
  FormatPending();
  lines_.back().clear();
  std::string out;
  out.swap(formatted_);
  if (out.empty()) return base::Error();
  return dest_.Write(out);
}

// Splits lines [line0, line1) into blocks for the next column and recurses into each block.
void ColumnWriter::Format(size_t line0, size_t line1, std::vector<size_t>& widths) {
  const size_t column = widths.size();
  for (size_t line = line0; line < line1; line++) {
    if (column + 1 >= lines_[line].size()) continue;  // no cell in this column (last text is no cell)
    WriteLines(line0, line, widths);
    line0 = line;
    size_t width = 0;
    for (; line < line1 && column + 1 < lines_[line].size(); line++) {
      width = std::max(width, lines_[line][column].width + kPadding);
    }
    widths.push_back(width);
    Format(line0, line, widths);
    widths.pop_back();
    line0 = line;  // the line that ended the block has no cell here, so skipping it is right
  }
  WriteLines(line0, line1, widths);
}

void ColumnWriter::WriteLines(size_t line0, size_t line1, const std::vector<size_t>& widths) {
  for (size_t i = line0; i < line1; i++) {
    const Line& line = lines_[i];
    for (size_t j = 0; j < line.size(); j++) {
      formatted_ += line[j].text;
      if (j < widths.size() && widths[j] > line[j].width) formatted_.append(widths[j] - line[j].width, ' ');
    }
    // Every line but the pending last one ended with a line break.
    if (i + 1 < lines_.size()) formatted_ += '\n';
  }
}

}  // namespace output
