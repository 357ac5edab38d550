/*
 * Converts between RFC 3339 text and time points in UTC. The parser walks the text left to right:
 * fixed-width date and time, optional fraction, then a mandatory zone that must end the text. It
 * returns nothing at the first mismatch. The formatter writes whole seconds with "Z", whatever
 * zone was parsed.
 */
#include "base/rfc3339.h"

#include <chrono>
#include <cstdio>

#include "base/calendar.h"

namespace base {
namespace {

// Reads exactly |n| digits at |pos|.
bool Digits(std::string_view s, size_t pos, size_t n, int* out) {
  if (pos + n > s.size()) return false;
  int v = 0;
  for (size_t i = pos; i < pos + n; i++) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *out = v;
  return true;
}

}  // namespace

std::optional<Clock::TimePoint> ParseRFC3339(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, sec;
  // 20 is the length of the shortest valid text, "YYYY-MM-DDThh:mm:ssZ". The size test comes
  // before s[4] and the later separators are indexed, so keep this order.
  if (!Digits(s, 0, 4, &y) || s.size() < 20 || s[4] != '-' || !Digits(s, 5, 2, &mo) ||
      s[7] != '-' || !Digits(s, 8, 2, &d) || s[10] != 'T' || !Digits(s, 11, 2, &h) ||
      s[13] != ':' || !Digits(s, 14, 2, &mi) || s[16] != ':' || !Digits(s, 17, 2, &sec)) {
    return std::nullopt;
  }
  // A leap second written as :60 is refused too.
  if (!IsValidDate(y, mo, d) || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  size_t pos = 19;
  microseconds frac{0};
  if (pos < s.size() && s[pos] == '.') {
    size_t start = ++pos;
    int64_t us = 0;
    int digits = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
      // Digits after the sixth are consumed but dropped, so .1234567 gives 123456.
      if (digits < 6) us = us * 10 + (s[pos] - '0'), digits++;
      pos++;
    }
    if (pos == start) return std::nullopt;
    // Scales short fractions up to microseconds: ".5" gives 5, then 500000.
    for (; digits < 6; digits++) us *= 10;
    frac = microseconds(us);
  }
  seconds offset{0};
  if (pos < s.size() && s[pos] == 'Z') {
    pos++;
  } else if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
    int oh, om;
    if (!Digits(s, pos + 1, 2, &oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
        !Digits(s, pos + 4, 2, &om) || oh > 23 || om > 59) {
      return std::nullopt;
    }
    offset = hours(oh) + minutes(om);
    if (s[pos] == '-') offset = -offset;
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                           day{static_cast<unsigned>(d)}};
  // Local time is ahead of UTC by the offset, so it is subtracted: 04:04:05+01:00 is 03:04:05Z.
  return sys_days(ymd) + hours(h) + minutes(mi) + seconds(sec) - offset + frac;
}

std::string FormatRFC3339(Clock::TimePoint t) {
  using namespace std::chrono;
  // floor goes to the earlier second also before 1970, where a cast would round towards zero: half
  // a second before the epoch becomes 23:59:59 of the previous day.
  auto secs = floor<seconds>(t);
  auto days = floor<std::chrono::days>(secs);
  year_month_day ymd{days};
  hh_mm_ss hms{secs - days};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return buf;
}

}  // namespace base
