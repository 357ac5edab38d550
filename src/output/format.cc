#include "output/format.h"

#include "base/terminal_text.h"
#include "base/utf8.h"
#include "output/column_writer.h"
#include "output/json_writer.h"
#include "output/yaml_writer.h"

namespace output {
namespace {

// Every row's cells joined by tabs, aligned on flush; "No resources found." for no rows.
base::Error renderTable(base::Writer& w, const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return w.Write("No resources found.\n");
  ColumnWriter table(w);
  // Cells hold server text; on a terminal its control characters are escaped before the widths
  // are measured, which also keeps a tab or newline in a cell from splitting it.
  const bool terminal = w.IsTerminal();
  auto write_row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) {
      if (i > 0) line += '\t';
      line += terminal ? base::EscapeControls(cells[i]) : cells[i];
    }
    line += '\n';
    return table.Write(line);
  };
  if (!header.empty()) {
    if (auto err = write_row(header)) return err;
  }
  for (const auto& row : rows) {
    if (auto err = write_row(row)) return err;
  }
  return table.Flush();
}

}  // namespace

base::Result<Format> ParseFormat(std::string_view text) {
  std::string name(base::TrimSpace(text));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (name.empty() || name == kTable) return Format(kTable);
  if (name == kJSON) return Format(kJSON);
  if (name == kYAML || name == "yml") return Format(kYAML);
  return base::errorf("unknown output format " + base::GoQuote(text) + " (want: table, json, yaml)");
}

base::Error Render(base::Writer& w, std::string_view format, const base::Value& value,
                   const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows) {
  if (format == kJSON) return WriteJSON(w, value, true);
  if (format == kYAML) return WriteYAML(w, value);
  if (format == kTable) return renderTable(w, header, rows);
  return base::errorf("unknown format");
}

}  // namespace output
