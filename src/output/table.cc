#include "output/table.h"

namespace output {

TableWriter::TableWriter(base::Writer& w, const std::vector<std::string>& header)
    : w_(w), columns_(w) {
  if (header.empty()) return;
  for (const std::string& cell : header) AddCell(cell);
  line_ += '\n';
  columns_.Write(line_);
  line_.clear();
  first_cell_ = true;
}

void TableWriter::AddCell(std::string_view cell) {
  if (!first_cell_) line_ += '\t';
  first_cell_ = false;
  line_ += cell;
}

void TableWriter::EndRow() {
  line_ += '\n';
  columns_.Write(line_);
  line_.clear();
  first_cell_ = true;
  has_rows_ = true;
}

base::Error TableWriter::Flush() {
  if (!has_rows_) return w_.Write("No resources found.\n");
  return columns_.Flush();
}

}  // namespace output
