// Output formats chosen with --output, and the renderer that writes a value in one of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "base/result.h"
#include "base/value.h"

namespace output {

// One of "table", "json", "yaml", held as text.
using Format = std::string;
inline constexpr std::string_view kTable = "table";
inline constexpr std::string_view kJSON = "json";
inline constexpr std::string_view kYAML = "yaml";

// The format named by |text| after trimming white space and lower-casing: "" and "table" give
// table, "json" json, "yaml" and "yml" yaml. Anything else fails with
// "unknown output format "<text as received>" (want: table, json, yaml)".
base::Result<Format> ParseFormat(std::string_view text);

// Writes |value| as indented JSON or as YAML, or |header| and |rows| as an aligned table,
// according to |format|; what the format does not use is ignored. On a terminal (w.IsTerminal())
// control characters in cells and in JSON strings are written escaped (YAML escapes them always).
// Fails with "unknown format" for another format text, else returns the encoder's or the writer's
// error unchanged.
base::Error Render(base::Writer& w, std::string_view format, const base::Value& value,
                   const std::vector<std::string>& header,
                   const std::vector<std::vector<std::string>>& rows);

}  // namespace output
