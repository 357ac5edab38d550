/*
 * Parses the first CSV record of a text into its fields. Blank lines before it are skipped and
 * text after it is ignored. A line reader normalizes line endings and counts lines, while the
 * parser consumes a view of the current line and fetches another only when a quoted field is still
 * open at its end. Failures come back as errors carrying a line and a 1-based byte column.
 */
#include "cli/csv_record.h"

#include <string>

namespace cli {
namespace {

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

// Splits |text| into lines the way the record reader sees them: each line keeps its "\n",
// "\r\n" becomes "\n", and a final "\r" before the end of input is dropped.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : rest_(text) {}

  // False at the end of input. Otherwise sets |*line| and counts the line.
  bool Next(std::string* line) {
    if (rest_.empty()) return false;
    size_t nl = rest_.find('\n');
    if (nl == std::string_view::npos) {
      *line = std::string(rest_);
      rest_ = {};
      if (!line->empty() && line->back() == '\r') line->pop_back();
    } else {
      *line = std::string(rest_.substr(0, nl + 1));
      rest_.remove_prefix(nl + 1);
      size_t n = line->size();
      if (n >= 2 && (*line)[n - 2] == '\r') line->erase(n - 2, 1);
    }
    number_++;
    return true;
  }
  int number() const { return number_; }

 private:
  std::string_view rest_;
  int number_ = 0;
};

size_t LengthNL(std::string_view s) { return !s.empty() && s.back() == '\n' ? 1 : 0; }

base::Error ParseError(int start_line, int line, size_t column, std::string_view what) {
  std::string text;
  if (start_line != line) text = "record on line " + std::to_string(start_line) + "; ";
  text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
          ": " + std::string(what);
  return base::errorf(std::move(text));
}

}  // namespace

base::Result<std::vector<std::string>> ReadCSVRecord(std::string_view text) {
  LineReader reader(text);
  std::string buf;
  bool more = false;
  while ((more = reader.Next(&buf)) && buf.size() == LengthNL(buf)) {
  }
  // Empty input and input of only blank lines both end here.
  if (!more) return base::errorf("EOF");
  std::string_view line = buf;
  std::vector<std::string> record;
  const int start_line = reader.number();
  int pos_line = start_line;
  size_t col = 1;
  for (;;) {
    // An empty rest still counts as a field, so "a," yields "a" and "".
    if (line.empty() || line[0] != '"') {
      size_t comma = line.find(',');
      std::string_view field = line;
      if (comma != std::string_view::npos) {
        field = field.substr(0, comma);
      } else {
        field = field.substr(0, field.size() - LengthNL(field));
      }
      if (size_t q = field.find('"'); q != std::string_view::npos) {
        return ParseError(start_line, reader.number(), col + q, kBareQuote);
      }
      record.emplace_back(field);
      if (comma == std::string_view::npos) return record;
      line.remove_prefix(comma + 1);
      col += comma + 1;
      continue;
    }
    // A quoted item, which may run over several lines.
    line.remove_prefix(1);
    col += 1;
    std::string item;
    for (;;) {
      size_t q = line.find('"');
      if (q != std::string_view::npos) {
        item.append(line.substr(0, q));
        line.remove_prefix(q + 1);
        col += q + 1;
        if (!line.empty() && line[0] == '"') {  // "" inside quotes
          item.push_back('"');
          line.remove_prefix(1);
          col += 1;
        } else if (!line.empty() && line[0] == ',') {
          line.remove_prefix(1);
          col += 1;
          record.push_back(std::move(item));
          // Only a line end or nothing follows the closing quote, so the record is complete.
          break;
        } else if (LengthNL(line) == line.size()) {
          record.push_back(std::move(item));
          return record;
        } else {
          // |col| is already past the quote; step back to point at it, column 3 for `"a"b`.
          return ParseError(start_line, reader.number(), col - 1, kQuote);
        }
      } else if (!line.empty()) {
        // Copy before calling Next, which overwrites the |buf| that |line| views. The newline
        // stays in the item.
        item.append(line);
        col += line.size();
        if (reader.Next(&buf)) {
          line = buf;
          // A final lone "\r" is read as an empty line; the position then stays at the end of the
          // previous line.
          if (!line.empty()) {
            pos_line++;
            col = 1;
          }
        } else {
          // Out of input with the quote open: the next pass finds |line| empty and reports the
          // error.
          line = {};
        }
      } else {
        return ParseError(start_line, pos_line, col, kQuote);
      }
    }
  }
}

}  // namespace cli
