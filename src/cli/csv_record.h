// The first comma-separated record of a text, as list flags read each of their values.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace cli {

// Reads the first record of |text|: items separated by commas; an item in double quotes may hold
// commas, line breaks and "" for one quote. Empty lines before the record are skipped, "\r\n"
// counts as "\n" and lines after the record are ignored. Fails with "EOF" when there is no record,
// or with "parse error on line L, column C: ..." (byte columns from 1; "record on line S; " first
// when the record started on an earlier line) for a bare or unclosed quote.
base::Result<std::vector<std::string>> ReadCSVRecord(std::string_view text);

}  // namespace cli
