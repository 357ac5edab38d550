/*
 * Runs tables of accepted and refused texts through ParseInt64 and ParseBool, comparing values on
 * success and complete error messages on failure.
 */
#include "cli/strconv.h"

#include <gtest/gtest.h>

#include <string>

namespace cli {
namespace {

// The range errors arise at two stages. "0x10000000000000000" overflows 64 unsigned bits at its
// last digit, whereas "9223372036854775808" fits unsigned and is refused only by the signed check.
// "08" is a syntax error because the leading zero selects octal, just as "010" gives 8.
TEST(ParseInt64, Cases) {
  struct Case {
    std::string in;
    int64_t want;
    const char* err;  // nullptr when it parses
  } cases[] = {
      {"0", 0, nullptr},
      {"-0", 0, nullptr},
      {"42", 42, nullptr},
      {"+7", 7, nullptr},
      {"010", 8, nullptr},
      {"0x1f", 31, nullptr},
      {"0XFF", 255, nullptr},
      {"0o17", 15, nullptr},
      {"0O17", 15, nullptr},
      {"0b101", 5, nullptr},
      {"0B11", 3, nullptr},
      {"1_000", 1000, nullptr},
      {"0x_1F", 31, nullptr},
      {"0_7", 7, nullptr},
      {"-0x10", -16, nullptr},
      {"9223372036854775807", INT64_MAX, nullptr},
      {"-9223372036854775808", INT64_MIN, nullptr},
      {"0x7fffffffffffffff", INT64_MAX, nullptr},
      {"", 0, "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"+", 0, "strconv.ParseInt: parsing \"+\": invalid syntax"},
      {"--5", 0, "strconv.ParseInt: parsing \"--5\": invalid syntax"},
      {"08", 0, "strconv.ParseInt: parsing \"08\": invalid syntax"},
      {"0x", 0, "strconv.ParseInt: parsing \"0x\": invalid syntax"},
      {"0b2", 0, "strconv.ParseInt: parsing \"0b2\": invalid syntax"},
      {"1e3", 0, "strconv.ParseInt: parsing \"1e3\": invalid syntax"},
      {" 1", 0, "strconv.ParseInt: parsing \" 1\": invalid syntax"},
      {"_1", 0, "strconv.ParseInt: parsing \"_1\": invalid syntax"},
      {"1_", 0, "strconv.ParseInt: parsing \"1_\": invalid syntax"},
      {"1__0", 0, "strconv.ParseInt: parsing \"1__0\": invalid syntax"},
      {"0x_", 0, "strconv.ParseInt: parsing \"0x_\": invalid syntax"},
      {"\xff", 0, "strconv.ParseInt: parsing \"\\xff\": invalid syntax"},
      {"9223372036854775808", 0,
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"-9223372036854775809", 0,
       "strconv.ParseInt: parsing \"-9223372036854775809\": value out of range"},
      {"0x10000000000000000", 0,
       "strconv.ParseInt: parsing \"0x10000000000000000\": value out of range"},
      // Overflow is noticed before the bad character that follows it.
      {"99999999999999999999x", 0,
       "strconv.ParseInt: parsing \"99999999999999999999x\": value out of range"},
      {"99999999999999999999_", 0,
       "strconv.ParseInt: parsing \"99999999999999999999_\": value out of range"},
  };
  for (const auto& c : cases) {
    auto got = ParseInt64(c.in);
    // A case with an error text must fail with exactly that text; its want is then ignored.
    if (c.err) {
      // Stops the test here, since the next line reads an error that a successful result does not
      // have.
      ASSERT_FALSE(got.ok()) << c.in;
      EXPECT_EQ(got.error().message(), c.err) << c.in;
    } else {
      ASSERT_TRUE(got.ok()) << c.in << ": " << got.error().message();
      EXPECT_EQ(*got, c.want) << c.in;
    }
  }
}

TEST(ParseBool, Cases) {
  // These six spellings, with the six for false below, are the complete set the parser accepts.
  for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) {
    auto got = ParseBool(t);
    ASSERT_TRUE(got.ok()) << t;
    EXPECT_TRUE(*got) << t;
  }
  for (const char* f : {"0", "f", "F", "FALSE", "false", "False"}) {
    auto got = ParseBool(f);
    ASSERT_TRUE(got.ok()) << f;
    EXPECT_FALSE(*got) << f;
  }
  // Near misses: mixed case such as "tRUE" is not folded, the space in " true" is not trimmed, and
  // "2" does not count as true for being nonzero.
  for (const char* bad : {"", "yes", "tRUE", "2", " true", "on"}) {
    auto got = ParseBool(bad);
    ASSERT_FALSE(got.ok()) << bad;
    // None of these words holds a character that quoting would escape, so plain quotes around them
    // give the expected text.
    EXPECT_EQ(got.error().message(),
              "strconv.ParseBool: parsing \"" + std::string(bad) + "\": invalid syntax");
  }
}

}  // namespace
}  // namespace cli
