#include "cmd/domain_list_age.h"

#include <chrono>

#include "base/rfc3339.h"

namespace cmd {
namespace {

// A count and its unit letter: "5m".
std::string formatDuration(int64_t n, char unit) { return std::to_string(n) + unit; }

}  // namespace

std::string humanAge(std::string_view timestamp, const base::Clock& clock) {
  if (timestamp.empty()) return "-";
  auto t = base::ParseRFC3339(timestamp);
  if (!t) return "-";
  // Any two times of years 0000-9999 are less than 2^63 microseconds apart: no overflow.
  const auto age = clock.Now() - *t;
  if (age < std::chrono::minutes(1)) return "just now";
  if (age < std::chrono::hours(1)) {
    return formatDuration(std::chrono::duration_cast<std::chrono::minutes>(age).count(), 'm');
  }
  const int64_t hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
  if (hours < 24) return formatDuration(hours, 'h');
  return formatDuration(hours / 24, 'd');
}

}  // namespace cmd
