#include "output/format.h"

#include "base/utf8.h"
#include "output/column_writer.h"
#include "output/json_writer.h"
#include "output/yaml_writer.h"

namespace output {
namespace {

bool IsSpaceRune(uint32_t r) {
  return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

std::string_view TrimSpace(std::string_view s) {
  while (!s.empty()) {
    size_t w;
    if (!IsSpaceRune(base::DecodeRune(s, &w))) break;
    s.remove_prefix(w);
  }
  // Trailing runes: step back over UTF-8 continuation bytes to each rune's start.
  while (!s.empty()) {
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) start--;
    size_t w;
    const uint32_t r = base::DecodeRune(s.substr(start), &w);
    if (start + w != s.size() || !IsSpaceRune(r)) break;
    s.remove_suffix(w);
  }
  return s;
}

// Every row's cells joined by tabs, aligned on flush; "No resources found." for no rows.
base::Error renderTable(base::Writer& w, const std::vector<std::string>& header,
                        const std::vector<std::vector<std::string>>& rows) {
  if (rows.empty()) return w.Write("No resources found.\n");
  ColumnWriter table(w);
  auto write_row = [&](const std::vector<std::string>& cells) {
    std::string line;
    for (size_t i = 0; i < cells.size(); i++) {
      if (i > 0) line += '\t';
      line += cells[i];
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
  std::string name(TrimSpace(text));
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
