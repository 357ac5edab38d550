/*
 * Checks the age text against a fake clock fixed at noon UTC, so results don't depend on the day
 * the tests run. One table walks the unit boundaries, the other the accepted timestamp forms and
 * extreme years.
 */
#include "cmd/domain_list_age.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/rfc3339.h"

namespace {

using namespace std::chrono_literals;

// Pairs sit on both sides of a limit: 59s and 60s, 59m59s and 60min, 47h and 48h. The negative
// offset puts the timestamp an hour in the future.
TEST(HumanAge, Buckets) {
  const auto now = *base::ParseRFC3339("2026-03-10T12:00:00Z");
  const base::FakeClock clock(now);
  struct Case {
    std::chrono::seconds ago;
    const char* want;
  } cases[] = {
      {0s, "just now"}, {30s, "just now"},    {59s, "just now"}, {-3600s, "just now"},
      {60s, "1m"},      {59min + 59s, "59m"}, {60min, "1h"},     {23h + 59min, "23h"},
      {24h, "1d"},      {47h, "1d"},          {48h, "2d"},       {240h, "10d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::humanAge(base::FormatRFC3339(now - c.ago), clock), c.want)
        << c.ago.count() << "s ago";
  }
}

// Ages are rounded down after conversion to UTC: 13:30+02:00 is 11:30Z, hence "30m", and
// 11:00:00.999999999Z is just over 59m59s old, hence "59m".
TEST(HumanAge, TextForms) {
  const base::FakeClock clock(*base::ParseRFC3339("2026-03-10T12:00:00Z"));
  struct Case {
    const char* timestamp;
    const char* want;
  } cases[] = {
      {"", "-"},
      {"yesterday", "-"},
      {"2026-03-10 11:00:00Z", "-"},              // no "T"
      {"2026-03-10T11:00:00.999999999Z", "59m"},  // a fraction is accepted and not rounded up
      {"2026-03-10T10:59:59.5Z", "1h"},
      {"2026-03-10T13:30:00+02:00", "30m"},  // zones count
      {"2026-03-10T11:59:30-00:00", "just now"},
      {"1900-01-01T00:00:00Z", "46089d"},
      // Any year: unset times some servers send, and far past or future ones.
      {"1700-01-01T00:00:00Z", "119137d"},
      {"1677-09-21T00:00:00Z", "127274d"},
      {"0001-01-01T00:00:00Z", "739684d"},
      {"0001-01-01T00:00:00.5+23:59", "739685d"},  // the day before, in UTC
      {"2262-04-12T00:00:00Z", "just now"},
      {"9999-12-31T23:59:59.999999999Z", "just now"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd::humanAge(c.timestamp, clock), c.want) << c.timestamp;
  }
}

}  // namespace
