// RFC 3339 timestamps in UTC: parsing (any zone, optional fraction) and formatting.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace base {

// Parses "YYYY-MM-DDThh:mm:ss[.fraction](Z|+hh:mm|-hh:mm)", any year 0000-9999. The "T" and "Z"
// may not be lower case; fields must be in range (days per month, leap years). The fraction is
// kept to the microsecond, rounded down. Returns nothing otherwise.
std::optional<Clock::TimePoint> ParseRFC3339(std::string_view text);

// "YYYY-MM-DDThh:mm:ssZ" in UTC, whole seconds (the fraction is dropped).
std::string FormatRFC3339(Clock::TimePoint t);

}  // namespace base
