/*
 * Compares writer output byte for byte with expected text, using in-memory writers for content and
 * failing ones for errors. Small tables cover strings, numbers and rejected values, and the
 * container test pins entry order and layout in both modes. The last tests check that a write
 * error comes back to the caller and that output longer than a chunk arrives at its full length.
 */
#include "json/json_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "testing/values.h"
#include "testing/writers.h"

namespace json {
namespace {

using base::Value;

// Folds a failure into the returned text, so a table case that fails unexpectedly shows its
// message in the mismatch.
std::string Compact(const Value& v) {
  base::StringWriter w;
  base::Error err = WriteJSON(w, v, false);
  return err ? "error: " + err.message() : w.str();
}

TEST(WriteJSON, Strings) {
  struct Case {
    std::string in, want;
  };
  // In a\xFF\xC3z the two bad bytes are replaced separately: 0xFF can start no sequence, and 0xC3
  // needs a continuation byte, which z is not. The valid U+FFFD in the case before it stays as its
  // three raw bytes.
  const Case cases[] = {
      {"<a> & b", R"("\u003ca\u003e \u0026 b")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\x01\x08\x0c\x1f", 5), R"("\u0000\u0001\u0008\u000c\u001f")"},
      {"\x7f", "\"\x7f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      {"é😀\xEF\xBF\xBD", "\"é😀\xEF\xBF\xBD\""},
      {"a\xFF\xC3z", R"("a\ufffd\ufffdz")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},  // encoded surrogate: three bad bytes
      {"", R"("")"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compact(Value::String(c.in)), c.want) << c.in;
}

TEST(WriteJSON, ATerminalGetsDELAndC1ControlsEscaped) {
  base::Value v = Value::Map();
  // U+00A0 is the first code point past the C1 range and stays raw in both outputs, while 0x1B is
  // escaped in both because JSON forbids it raw.
  v.set("k\xC2\x9B", Value::String("\x7f\xC2\x80\xC2\x9F\xC2\xA0\x1b"));
  base::StringWriter tty(/*terminal=*/true), pipe;
  ASSERT_FALSE(WriteJSON(tty, v, false));
  ASSERT_FALSE(WriteJSON(pipe, v, false));
  // The middle piece is an ordinary literal because a raw one would keep \xC2\xA0 as backslash
  // text.
  EXPECT_EQ(tty.str(), R"({"k\u009b":"\u007f\u0080\u009f)"
                       "\xC2\xA0"
                       R"(\u001b"})");
  EXPECT_EQ(pipe.str(), "{\"k\xC2\x9B\":\"\x7f\xC2\x80\xC2\x9F\xC2\xA0\\u001b\"}");
}

TEST(WriteJSON, Numbers) {
  struct Case {
    Value v;
    std::string want;
  };
  // The table brackets the switches to exponent form: 1e20 is written out but 1e21 is not, and
  // 1e-6 is but 1e-7 is not. The 20-digit value keeps 17 significant digits and is padded with
  // zeros.
  const Case cases[] = {
      {Value::Int(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
      {Value::Uint(std::numeric_limits<uint64_t>::max()), "18446744073709551615"},
      {Value::Float(3), "3"},
      {Value::Float(0.1), "0.1"},
      {Value::Float(-0.0), "-0"},
      {Value::Float(0), "0"},
      {Value::Float(1e20), "100000000000000000000"},
      {Value::Float(12345678901234567890.0), "12345678901234567000"},
      {Value::Float(1e21), "1e+21"},
      {Value::Float(-1.5e300), "-1.5e+300"},
      {Value::Float(1e-6), "0.000001"},
      {Value::Float(1e-7), "1e-7"},
      {Value::Float(1.25e-10), "1.25e-10"},
      {Value::Float(5e-324), "5e-324"},
      {Value::Float(123456.789), "123456.789"},
  };
  for (const auto& c : cases) EXPECT_EQ(Compact(c.v), c.want);
}

TEST(WriteJSON, Containers) {
  // The record must keep its stored order z, a, m, l, while the plain map, filled as b, B, a, must
  // come out as B, a, b.
  Value record = Value::Record();
  record.append(Value::String("z"), Value::Int(1));
  record.append(Value::String("a"), Value::List());
  Value map = Value::Map();
  map.append(Value::String("b"), Value());
  map.append(Value::String("B"), Value::Bool(true));
  map.append(Value::String("a"), Value::Map());
  record.append(Value::String("m"), map);
  record.append(Value::String("l"), Value::List({Value::Int(1), Value::String("x")}));

  EXPECT_EQ(Compact(record), R"({"z":1,"a":[],"m":{"B":true,"a":{},"b":null},"l":[1,"x"]})");
  base::StringWriter w;
  ASSERT_FALSE(WriteJSON(w, record, true));
  EXPECT_EQ(w.str(), R"({
  "z": 1,
  "a": [],
  "m": {
    "B": true,
    "a": {},
    "b": null
  },
  "l": [
    1,
    "x"
  ]
}
)");
  w.clear();
  ASSERT_FALSE(WriteJSON(w, Value(), true));
  EXPECT_EQ(w.str(), "null\n");
}

TEST(WriteJSON, UnencodableValuesFailWithoutOutput) {
  struct Case {
    Value v;
    std::string want;
  };
  Value bad_key = Value::Map();
  bad_key.append(Value::String("a"), Value::Int(1));
  bad_key.append(Value::Int(1), Value::Int(2));
  Value two_bad = Value::Map();  // the first in output order is reported
  two_bad.append(Value::String("b"), Value::Float(NAN));
  // b is stored first, yet a sorts before it, so the expected error names -Inf and not NaN.
  two_bad.append(Value::String("a"), Value::Float(-INFINITY));
  const Case cases[] = {
      {Value::Float(NAN), "json: unsupported value: NaN"},
      {Value::List({Value::Int(1), Value::Float(INFINITY)}), "json: unsupported value: +Inf"},
      {two_bad, "json: unsupported value: -Inf"},
      {testing_support::KeyK(bad_key), "json: unsupported type: map[interface {}]interface {}"},
  };
  for (const auto& c : cases) {
    base::StringWriter w;
    EXPECT_EQ(WriteJSON(w, c.v, true).message(), c.want);
    EXPECT_EQ(w.str(), "");
  }
}

TEST(WriteJSON, ReturnsTheWritersError) {
  testing_support::FailingWriter failing;
  EXPECT_EQ(WriteJSON(failing, testing_support::KeyK(Value::String("x")), true).message(),
            failing.err.message());

  // /dev/full is a Linux device that refuses writes for lack of space. The indented list comes to
  // about 350,000 bytes, at seven bytes an element.
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  base::FdWriter full(fd, "/dev/full");
  base::Error err = WriteJSON(full, Value::List(base::ValueList(50000, Value::String("x"))), true);
  close(fd);
  EXPECT_EQ(err.message(), "write /dev/full: no space left on device");
}

TEST(WriteJSON, LargeOutputIsChunked) {
  // Enough text for several chunks; a failing writer is asked once and then left alone.
  const Value big = Value::List(base::ValueList(100000, Value::String("abcdefgh")));
  testing_support::FailingWriter failing;
  EXPECT_TRUE(WriteJSON(failing, big, false));
  EXPECT_EQ(failing.writes, 1);
  base::StringWriter w;
  ASSERT_FALSE(WriteJSON(w, big, false));
  // Two brackets, 100000 quoted strings of 10 bytes and 99999 commas: 1100001 bytes.
  EXPECT_EQ(w.str().size(), 2 + 100000 * std::string("\"abcdefgh\"").size() + 99999);
}

}  // namespace
}  // namespace json
