/*
 * Checks the parser against a reference instant, a list of malformed texts and the outer years,
 * and the formatter mostly by parsing a text and expecting the same text back.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

using namespace std::chrono;

TEST(RFC3339, ParsesZonesAndFractions) {
  auto ref = *base::ParseRFC3339("2024-01-02T03:04:05Z");
  struct Case {
    const char* text;
    seconds delta;
  } cases[] = {
      {"2024-01-02T03:04:05Z", 0s},
      {"2024-01-02T04:04:05+01:00", 0s},
      {"2024-01-02T02:04:05-01:00", 0s},
      {"2024-01-02T03:04:05.999Z", 0s},  // fraction kept below a second
  };
  for (const auto& c : cases) {
    auto t = base::ParseRFC3339(c.text);
    ASSERT_TRUE(t) << c.text;
    // Both sides are floored to seconds, so .999 must not spill into the next second.
    EXPECT_EQ(floor<seconds>(*t) - floor<seconds>(ref), c.delta) << c.text;
  }
  EXPECT_EQ(*base::ParseRFC3339("2024-01-02T03:04:05.5Z") - ref, milliseconds(500));
}

TEST(RFC3339, RejectsMalformed) {
  // Among these, "05.Z" has a point without digits, 2023 has no 29 February, and "10000-" has a
  // digit where the first dash belongs.
  for (const char* bad :
       {"", "2024-01-02", "2024-01-02 03:04:05Z", "2024-01-02t03:04:05Z", "2024-01-02T03:04:05z",
        "2024-01-02T03:04:05", "2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z",
        "2024-01-02T24:00:00Z", "2024-01-02T03:04:05.Z", "2024-01-02T03:04:05+0100",
        "2024-01-02T03:04:05Zjunk", "10000-01-01T00:00:00Z", "-001-01-01T00:00:00Z"}) {
    EXPECT_FALSE(base::ParseRFC3339(bad)) << bad;
  }
  EXPECT_TRUE(base::ParseRFC3339("2024-02-29T00:00:00Z"));
}

TEST(RFC3339, FormatsUTCWholeSeconds) {
  auto t = base::ParseRFC3339("2024-01-02T04:04:05.75+01:00");
  ASSERT_TRUE(t);
  // The +01:00 zone takes the hour from 04 back to 03, and the .75 is dropped.
  EXPECT_EQ(base::FormatRFC3339(*t), "2024-01-02T03:04:05Z");
}

// Every year of the format is held, also far outside what 64-bit nanoseconds reach (1677-2262).
TEST(RFC3339, HoldsEveryYear) {
  auto first = base::ParseRFC3339("0001-01-01T00:00:00Z");
  auto last = base::ParseRFC3339("9999-12-31T23:59:59.999999Z");
  ASSERT_TRUE(first && last);
  EXPECT_EQ(first->time_since_epoch(), -62135596800s);  // 719162 days before 1970
  // 3652059 days reach from 0001-01-01 to the start of year 10000, and the last timestamp lies one
  // microsecond before that.
  EXPECT_EQ(*last - *first, days(3652059) - microseconds(1));
  for (const char* text :
       {"0000-01-01T00:00:00Z", "0001-01-01T00:00:00Z", "1677-09-21T00:12:43Z",
        "1969-12-31T23:59:59Z", "2262-04-11T23:47:17Z", "9999-12-31T23:59:59Z"}) {
    auto t = base::ParseRFC3339(text);
    ASSERT_TRUE(t) << text;
    // The texts before 1970 have negative epoch times, so they also exercise the rounding in
    // FormatRFC3339.
    EXPECT_EQ(base::FormatRFC3339(*t), text);
  }
  // The fraction is kept to the microsecond, rounded down, before and after 1970.
  EXPECT_EQ(*base::ParseRFC3339("1000-01-01T00:00:00.1234567Z") -
                *base::ParseRFC3339("1000-01-01T00:00:00Z"),
            microseconds(123456));
  // The zone moves the time one minute back, into year 0000, while the fraction still counts
  // forwards.
  EXPECT_EQ(*base::ParseRFC3339("0001-01-01T00:00:00.000001+00:01") - *first,
            microseconds(1) - minutes(1));
}
