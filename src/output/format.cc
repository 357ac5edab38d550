/*
 * Maps a user's format text to one of three canonical names, and writes a value or a table
 * according to such a name. ParseFormat is the lenient half and Render the strict one, so text
 * from a user goes through ParseFormat first.
 */
#include "output/format.h"

#include "base/utf8.h"
#include "json/json_writer.h"
#include "output/table.h"
#include "yaml/yaml_writer.h"

namespace output {
namespace {

// Every row's cells joined by tabs, aligned on flush; "No resources found." for no rows.
base::Error renderTable(base::Writer& w, const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  TableWriter table(w, header);
  for (const auto& row : rows) {
    for (const std::string& cell : row) table.AddCell(cell);
    table.EndRow();
  }
  return table.Flush();
}

}  // namespace

// Matching uses the trimmed, lower-cased copy, while the error quotes |text| untouched: " xml " is
// reported with its spaces.
base::Result<Format> ParseFormat(std::string_view text) {
  const std::string name = base::LowerASCII(base::TrimSpace(text));
  if (name.empty() || name == kTable) return Format(kTable);
  if (name == kJSON) return Format(kJSON);
  if (name == kYAML || name == "yml") return Format(kYAML);
  return base::errorf("unknown output format " + base::GoQuote(text) +
                      " (want: table, json, yaml)");
}

// Names are compared exactly: "yml" or "JSON" fails here, although ParseFormat accepts both. An
// unknown format fails before anything is written to |w|.
base::Error Render(base::Writer& w, std::string_view format, const base::Value& value,
                   const std::vector<std::string>& header,
                   const std::vector<std::vector<std::string>>& rows) {
  if (format == kJSON) return json::WriteJSON(w, value, true);
  if (format == kYAML) return yaml::WriteYAML(w, value);
  if (format == kTable) return renderTable(w, header, rows);
  return base::errorf("unknown format");
}

}  // namespace output
