// Text-to-number and text-to-bool conversion with the error texts the flag set reports.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace cli {

// A 64-bit signed integer: optional sign, then decimal, 0x/0X hex, 0o/0O or bare-0 octal, or
// 0b/0B binary digits; "_" may separate digits or follow a base prefix. Fails with
// `strconv.ParseInt: parsing "<s>": invalid syntax` or `...: value out of range` (%q quoting).
base::Result<int64_t> ParseInt64(std::string_view s);

// 1 t T TRUE true True and 0 f F FALSE false False. Fails with
// `strconv.ParseBool: parsing "<s>": invalid syntax`.
base::Result<bool> ParseBool(std::string_view s);

}  // namespace cli
