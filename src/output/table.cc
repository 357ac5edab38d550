#include "output/table.h"

#include "base/terminal_text.h"

namespace output {

TableWriter::TableWriter(base::Writer& w, const std::vector<std::string>& header)
    : w_(w), columns_(w), terminal_(w.IsTerminal()) {
  if (header.empty()) return;
  for (const std::string& cell : header) AddCell(cell);
  line_ += '\n';
  (void)columns_.Write(line_);  // only buffers: never fails
  line_.clear();
  first_cell_ = true;
}

void TableWriter::AddCell(std::string_view cell) {
  if (!first_cell_) line_ += '\t';
  first_cell_ = false;
  // Cells hold server text: on a terminal its control characters are escaped before the widths
  // are measured, which also keeps a tab or newline in a cell from splitting it.
  if (terminal_) {
    line_ += base::EscapeControls(cell);
  } else {
    line_ += cell;
  }
}

void TableWriter::EndRow() {
  line_ += '\n';
  (void)columns_.Write(line_);  // only buffers: never fails
  line_.clear();
  first_cell_ = true;
  has_rows_ = true;
}

base::Error TableWriter::Flush() {
  if (!has_rows_) return w_.Write("No resources found.\n");
  return columns_.Flush();
}

}  // namespace output
