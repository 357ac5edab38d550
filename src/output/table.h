// The "table" format, built row by row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "output/column_writer.h"

namespace output {

// A table of aligned columns under a header (none when empty), filled one row at a time and
// written on Flush: cells are kept only as their bytes until then. Every row should have as
// many cells as the header. On a terminal, control characters in cells are written escaped.
// Not thread-safe.
class TableWriter {
 public:
  TableWriter(base::Writer& w, const std::vector<std::string>& header);

  // Appends a cell to the current row.
  void AddCell(std::string_view cell);
  // Ends the current row.
  void EndRow();

  // Writes the table, or "No resources found." and a newline when no row was ended, and
  // returns the writer's first error.
  base::Error Flush();

 private:
  base::Writer& w_;
  ColumnWriter columns_;
  std::string line_;  // the current row, cells joined by tabs
  bool first_cell_ = true;
  bool has_rows_ = false;
  const bool terminal_;
};

}  // namespace output
