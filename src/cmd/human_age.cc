#include "cmd/human_age.h"

#include <chrono>

#include "base/rfc3339.h"

namespace cmd {
namespace {

// A count and its unit letter: "5m".
std::string formatDuration(int64_t n, char unit) { return std::to_string(n) + unit; }

// now - then, held at the limits of the duration type instead of overflowing: a timestamp
// centuries away still gets an age.
base::Clock::TimePoint::duration saturatingSince(base::Clock::TimePoint now,
                                                 base::Clock::TimePoint then) {
  using D = base::Clock::TimePoint::duration;
  D::rep diff;
  if (__builtin_sub_overflow(now.time_since_epoch().count(), then.time_since_epoch().count(),
                             &diff)) {
    return now > then ? D::max() : D::min();
  }
  return D(diff);
}

}  // namespace

std::string humanAge(std::string_view timestamp, const base::Clock& clock) {
  if (timestamp.empty()) return "-";
  auto t = base::ParseRFC3339(timestamp);
  if (!t) return "-";
  const auto age = saturatingSince(clock.Now(), *t);
  if (age < std::chrono::minutes(1)) return "just now";
  if (age < std::chrono::hours(1)) {
    return formatDuration(std::chrono::duration_cast<std::chrono::minutes>(age).count(), 'm');
  }
  const int64_t hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
  if (hours < 24) return formatDuration(hours, 'h');
  return formatDuration(hours / 24, 'd');
}

}  // namespace cmd
