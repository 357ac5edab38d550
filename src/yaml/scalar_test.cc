/*
 * Checks how scalar text turns into typed values and when a writer has to quote it. Each test
 * walks a table of inputs with expected results, and a failing row prints its input. Dates show
 * why two of the functions are tested apart: ResolvePlainScalar keeps "2001-12-14" as a string,
 * while PlainReadsAsNonString answers true for a valid date because older readers convert it.
 */
#include "yaml/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace yaml {
namespace {

using base::Value;

TEST(ResolvePlainScalar, Table) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* text;
    Value want;
  };
  // The number rows sit on the borders between kinds. 18446744073709551615 is the largest unsigned
  // 64-bit value and stays an integer, but with a plus sign it becomes a float. One below the
  // smallest int64 is also a float, rounded to -9223372036854775808.0. The 8 rules out octal for
  // "08", which leaves the float 8. An exponent too large gives a string, one too small gives 0.
  const Case cases[] = {
      {"", Value()},
      {"~", Value()},
      {"Null", Value()},
      {"nULL", Value::String("nULL")},
      {"TRUE", Value::Bool(true)},
      {"False", Value::Bool(false)},
      {"yes", Value::String("yes")},
      {"off", Value::String("off")},
      {"0", Value::Int(0)},
      {"-0", Value::Int(0)},
      {"+12", Value::Int(12)},
      {"1_000", Value::Int(1000)},
      {"0x_1F", Value::Int(31)},
      {"-0x10", Value::Int(-16)},
      {"0o17", Value::Int(15)},
      {"017", Value::Int(15)},
      {"0b101", Value::Int(5)},
      {"-0b101", Value::Int(-5)},
      {"08", Value::Float(8)},
      {"0b2", Value::String("0b2")},
      {"0x", Value::String("0x")},
      {"_1", Value::String("_1")},
      {"-9223372036854775808", Value::Int(std::numeric_limits<int64_t>::min())},
      {"-9223372036854775809", Value::Float(-9223372036854775808.0)},
      {"18446744073709551615", Value::Uint(18446744073709551615u)},
      {"+18446744073709551615", Value::Float(18446744073709551615.0)},
      {"1e3", Value::Float(1000)},
      {"1.", Value::Float(1)},
      {".5", Value::Float(0.5)},
      {"-.5e-1", Value::Float(-0.05)},
      {"1_000.5", Value::Float(1000.5)},
      {"1e400", Value::String("1e400")},
      {"1e-400", Value::Float(0)},
      {".", Value::String(".")},
      {"1.2.3", Value::String("1.2.3")},
      {".inf", Value::Float(kInf)},
      {"+.Inf", Value::Float(kInf)},
      {"-.INF", Value::Float(-kInf)},
      {"1:20", Value::String("1:20")},
      {"2001-12-14", Value::String("2001-12-14")},
      {"2001-12-14T21:59:43.10-05:00", Value::String("2001-12-14T21:59:43.10-05:00")},
      {"0x1p3", Value::String("0x1p3")},
      {"<<", Value::String("<<")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolvePlainScalar(c.text), c.want) << c.text;
  }
  // NaN is unequal to itself, so it is tested with isnan instead of as a row above.
  Value nan = ResolvePlainScalar(".NaN");
  ASSERT_EQ(nan.kind(), Value::Kind::kFloat);
  EXPECT_TRUE(std::isnan(nan.as_float()));
}

TEST(ResolveScalar, Tags) {
  const std::string p = "tag:yaml.org,2002:";
  using S = ScalarStyle;
  struct Case {
    std::string tag, text;
    S style;
    Value want;  // null with |fails| set means an error is expected
    bool fails = false;
  };
  // For !!binary, line breaks inside the text are skipped but a space is an error, and so is
  // missing or misplaced padding. "/w==" holds the sextets 63 and 48, which join to the single
  // byte 0xFF, so the result need not be valid UTF-8. An empty !!int fails instead of becoming
  // null.
  const Case cases[] = {
      {"?", "12", S::kPlain, Value::Int(12)},
      {"!", "12", S::kQuoted, Value::String("12")},
      {"!", "12", S::kPlain, Value::String("12")},  // the explicit non-specific tag "! 12"
      {p + "str", "12", S::kPlain, Value::String("12")},
      {p + "str", "~", S::kPlain, Value::String("~")},
      {p + "int", "0x10", S::kPlain, Value::Int(16)},
      {p + "int", "1.5", S::kPlain, Value(), true},
      {p + "int", "", S::kPlain, Value(), true},
      {p + "float", "1", S::kPlain, Value::Float(1)},
      {p + "float", "1", S::kQuoted, Value::Float(1)},
      {p + "float", "x", S::kPlain, Value(), true},
      {p + "bool", "True", S::kPlain, Value::Bool(true)},
      {p + "bool", "on", S::kPlain, Value(), true},
      {p + "null", "anything", S::kPlain, Value()},
      {p + "binary", "aGk=", S::kPlain, Value::String("hi")},
      {p + "binary", "aG\nk=\n", S::kQuoted, Value::String("hi")},
      {p + "binary", "/w==", S::kPlain, Value::String("\xff")},
      {p + "binary", "aGk", S::kPlain, Value(), true},
      {p + "binary", "a=Gk", S::kPlain, Value(), true},
      {p + "binary", "aG k=", S::kPlain, Value(), true},
      {p + "map", "x", S::kPlain, Value(), true},
      {p + "timestamp", "2001-12-14", S::kPlain, Value::String("2001-12-14")},
      {p + "set", "7", S::kPlain, Value::Int(7)},
      {"!custom", "7", S::kPlain, Value::Int(7)},
      {"!custom", "7", S::kQuoted, Value::String("7")},
  };
  for (const auto& c : cases) {
    auto r = ResolveScalar(c.tag, c.text, c.style);
    if (c.fails) {
      EXPECT_FALSE(r.ok()) << c.tag << " " << c.text;
      continue;
    }
    // Has to stop the test on an unexpected error, because the next line reads the value through
    // *r.
    ASSERT_TRUE(r.ok()) << c.tag << " " << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.want) << c.tag << " " << c.text;
  }
}

// Edges of the plain forms that read back as another type (the common cases are in the vectors).
TEST(PlainReadsAsNonString, Edges) {
  struct Case {
    std::string in;
    bool resolves;
  };
  // The date rows follow the leap-year rule: 1900 divides by 100 but not by 400, so it has no
  // February 29. A time after "T" needs a zone, one after a space does not. Hexadecimal has no
  // float fallback: -0x8000000000000000 is exactly the smallest int64, and one further stays a
  // string, while decimal 18446744073709551616 still reads as a float. Base-60 parts after a colon
  // stop at 59.
  const Case cases[] = {
      {"2024-02-29", true},
      {"2023-02-29", false},
      {"1900-02-29", false},
      {"2000-02-29", true},
      {"2001-1-2T3:4:5Z", true},
      {"2001-01-02T03:04:05", false},
      {"2001-01-02T03:04:05+24:00", true},
      {"2001-01-02T03:04:05+25:00", false},
      {"2001-01-02T03:04:05+0100", false},
      {"2001-01-02 24:00:00", false},
      {"2001-01-02 1:2:3,5", true},
      {"2001-01-02 1:2:3.", false},
      {"20010-01-02", false},
      {"9223372036854775808", true},
      {"18446744073709551616", true},  // too big for an integer, still a float
      {"-0x8000000000000000", true},
      {"-0x8000000000000001", false},
      {"+0x8000000000000000", false},
      {"0x10000000000000000", false},
      {"0xFFFFFFFFFFFFFFFF", true},
      {"0x", false},
      {"0o8", false},
      {"-0b1_0", true},
      {"1_000.5", true},
      {"._5", false},
      {".5_0", false},
      {".5e3", true},
      {"+.5", true},
      {"1e-400", true},
      {"-1e400", false},
      {"1:5", true},
      {"1:60", false},
      {"1:234", false},
      {"-1_0:30.5_", true},
      {"+", false},
      {"-.", false},
      {"+.inf", true},
      {"+.Nan", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PlainReadsAsNonString(c.in), c.resolves) << c.in;
}

}  // namespace
}  // namespace yaml
