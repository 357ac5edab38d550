/*
 * Checks the streaming decoder against tables of JSON texts, comparing the resulting tree, the
 * exact error text or the place where reading stopped. Tests of plain decoding go through
 * DecodeValue, mostly by way of Decode; those that need smaller limits, a skip or a map filled
 * beforehand drive a JSONDecoder themselves and follow its order of calls, Peek before the call
 * that consumes. Readers that give out a few bytes at a time, fail or never end stand in for a
 * network stream. An Error converts to true when it holds a failure, so ASSERT_FALSE around a
 * decoder call means that the call succeeded.
 */
#include "json/json_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "testing/readers.h"

namespace json {
namespace {

using testing_support::EndlessReader;
using testing_support::TrickleReader;

// The reader lives in this frame, which is long enough: DecodeValue creates its decoder and
// finishes with it before it returns.
base::Result<base::Value> Decode(const std::string& json) {
  base::StringReader r(json);
  return DecodeValue(r);
}

// A failure comes back as text with the prefix "error: ", so a comparison with the wanted string
// shows the decoder's message. Use it only for JSON whose value is a string, since the kind is not
// checked before as_string().
std::string DecodeString(const std::string& json) {
  base::Result<base::Value> v = Decode(json);
  if (!v.ok()) return "error: " + v.error().message();
  return v->as_string();
}

TEST(JSONDecodeTest, StringsDecodeEscapesAndRepairBadText) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string json, want;
  } cases[] = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u00e9\u65E5")", "é日"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud83d\ude00")", "😀"},
      {R"("\ud800")", fffd},
      {R"("\udc00x")", fffd + "x"},
      {R"("\ude00\ud83d")", fffd + fffd},
      {R"("\ud83dx")", fffd + "x"},
      {R"("\ud83d\u0041")", fffd + "A"},
      {R"("\ud83d\ud83d\ude00")", fffd + "😀"},
      {"\"a\xff"
       "b\"",
       "a" + fffd + "b"},
      {"\"\xe6\x97\"", fffd + fffd},
      {"\"\xed\xa0\x80\"", fffd + fffd + fffd},  // a surrogate written as UTF-8
      {"\"\xc0\xaf\"", fffd + fffd},             // overlong form
      {"\"é日本😀\x7f\"", "é日本😀\x7f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeString(c.json), c.want) << c.json;
    // The same text one byte per read: escapes, pairs and UTF-8 sequences straddle reads.
    TrickleReader r(c.json, 1);
    base::Result<base::Value> v = DecodeValue(r);
    ASSERT_TRUE(v.ok()) << c.json;
    EXPECT_EQ(v->as_string(), c.want) << c.json;
  }
}

// Which call notices an error decides its text. After "[1," NextElement has already reported a
// further element, so Peek rejects the ']', while in an object NextKey itself insists on a quote
// after the comma. A leading zero ends the number, so in {"a":01} the 1 is refused as what follows
// a member. Array levels add nothing to a field path, hence a.b for a number inside the list b.
TEST(JSONDecodeTest, ErrorTexts) {
  struct Case {
    std::string json, want;
  } cases[] = {
      {"", "EOF"},
      {" \n\t\r ", "EOF"},
      {"{", "unexpected EOF"},
      {R"({"a")", "unexpected EOF"},
      {R"({"a":)", "unexpected EOF"},
      {R"({"a":1)", "unexpected EOF"},
      {"[1,", "unexpected EOF"},
      {R"("abc)", "unexpected EOF"},
      {R"("\u12)", "unexpected EOF"},
      {R"("\)", "unexpected EOF"},
      {"tru", "unexpected EOF"},
      {"-", "unexpected EOF"},
      {"1.", "unexpected EOF"},
      {"1e", "unexpected EOF"},
      {"1e-", "unexpected EOF"},
      {"x", "invalid character 'x' looking for beginning of value"},
      {"\xc3", "invalid character 'Ã' looking for beginning of value"},
      {"[}", "invalid character '}' looking for beginning of value"},
      {"[1,]", "invalid character ']' looking for beginning of value"},
      {R"({"id":"a",})", "invalid character '}' looking for beginning of object key string"},
      {"{1:2}", "invalid character '1' looking for beginning of object key string"},
      {R"({"a" 1})", "invalid character '1' after object key"},
      {R"({"a":1 "b":2})", "invalid character '\"' after object key:value pair"},
      {R"({"a":01})", "invalid character '1' after object key:value pair"},
      {"[1 2]", "invalid character '2' after array element"},
      {"[1:2]", "invalid character ':' after array element"},
      {"\"a\nb\"", "invalid character '\\n' in string literal"},
      {"\"a\x01\"", "invalid character '\\x01' in string literal"},
      {R"("\x")", "invalid character 'x' in string escape code"},
      {R"("\U0041")", "invalid character 'U' in string escape code"},
      {R"("\u12g4")", "invalid character 'g' in \\u hexadecimal character escape"},
      {"-a", "invalid character 'a' in numeric literal"},
      {"1.x", "invalid character 'x' after decimal point in numeric literal"},
      {"1ex", "invalid character 'x' in exponent of numeric literal"},
      {"1e+x", "invalid character 'x' in exponent of numeric literal"},
      {"tx", "invalid character 'x' in literal true (expecting 'r')"},
      {"fal!", "invalid character '!' in literal false (expecting 's')"},
      {"[nul\n]", "invalid character '\\n' in literal null (expecting 'l')"},
      {R"({"n":1e400})", "cannot unmarshal number 1e400 into field n of type float64"},
      {R"({"a":{"b":[-1e999]}})", "cannot unmarshal number -1e999 into field a.b of type float64"},
      // The whole value is checked before a type mismatch is reported.
      {R"({"n":1e400,})", "invalid character '}' looking for beginning of object key string"},
  };
  for (const Case& c : cases) {
    base::Result<base::Value> v = Decode(c.json);
    // Must stop the test on an unexpected success, because the next line reads the error of the
    // result.
    ASSERT_FALSE(v.ok()) << c.json;
    EXPECT_EQ(v.error().message(), c.want) << c.json;
  }
}

// "123" is the subtle case: it is a complete number, but more digits could have followed, so
// ReadNumber must return the read error instead of 123. The other two break off inside an object
// and a string, where Peek and Unexpected prefer the reader's error to "unexpected EOF".
TEST(JSONDecodeTest, ReadErrorIsReturned) {
  for (std::string json : {"{\"a\":", "123", "\"ab"}) {
    TrickleReader r(json, TrickleReader::kAnyStep, "read body: connection reset");
    base::Result<base::Value> v = DecodeValue(r);
    ASSERT_FALSE(v.ok()) << json;
    EXPECT_EQ(v.error().message(), "read body: connection reset") << json;
  }
}

// Literals are matched only for their own length, so "nullx" is null and "truefalse" is true. "01"
// yields 0 because no digit is taken after a leading zero, and the 1 stays unread.
TEST(JSONDecodeTest, StopsAfterFirstValue) {
  struct Case {
    std::string json;
    base::Value want;
  } cases[] = {
      {R"({"a":1} {"a":2})",
       base::Value::Map({{{base::Value::String("a"), base::Value::Float(1)}}})},
      {"1 2", base::Value::Float(1)},
      {"\"x\"]", base::Value::String("x")},
      {"nullx", base::Value()},
      {"truefalse", base::Value::Bool(true)},
      {"[]]", base::Value::List()},
      {"01", base::Value::Float(0)},
      {"-0.5e1}", base::Value::Float(-5)},
  };
  for (const Case& c : cases) {
    base::Result<base::Value> v = Decode(c.json);
    // The streamed message is evaluated only when the assertion fails, so error() is not called on
    // a good result.
    ASSERT_TRUE(v.ok()) << c.json << ": " << v.error().message();
    EXPECT_EQ(*v, c.want) << c.json;
  }
}

TEST(JSONDecodeTest, ChunkedInputGivesTheSameTree) {
  std::string json = R"({"name":"é日本😀 \ud83d\ude00","n":[1,2.5,-0,1e21,-1.5e-7,true,false,null],)"
                     R"("deep":{"x":{"y":[{"z":"\u2028"}]}},"a":1,"a":"last","e":{},"l":[]})";
  // Serves as the reference tree, so the loop checks that results do not depend on read sizes, not
  // that the tree itself is right.
  base::Result<base::Value> whole = Decode(json);
  ASSERT_TRUE(whole.ok()) << whole.error().message();
  // Steps of different lengths move the read boundaries through escapes, multibyte characters,
  // numbers and literals.
  for (size_t step : {1, 2, 3, 5, 7}) {
    TrickleReader r(json, step);
    base::Result<base::Value> v = DecodeValue(r);
    ASSERT_TRUE(v.ok()) << step << ": " << v.error().message();
    EXPECT_EQ(*v, *whole) << step;
  }
  // A value larger than one chunk.
  std::string big = "[\"" + std::string(3 * JSONDecoder::kChunkSize + 17, 'q') + "é\"]";
  // One byte less than the buffer holds, so read boundaries do not fall on multiples of the chunk
  // size.
  TrickleReader r(big, JSONDecoder::kChunkSize - 1);
  base::Result<base::Value> v = DecodeValue(r);
  ASSERT_TRUE(v.ok()) << v.error().message();
  // Sizes are in bytes: 3 * 16384 + 17 letters plus 2 for the UTF-8 form of é, 49171 in all.
  EXPECT_EQ(v->as_list()[0].as_string().size(), 3 * JSONDecoder::kChunkSize + 17 + 2);
}

// AddMember scans the entries while a map is small and builds its index when a member arrives at a
// map of 16 entries. With n = 3 only the scan runs; with n = 40 the repeated keys are found
// through the index. Keep one count on each side of kIndexFrom if that constant changes.
TEST(JSONDecodeTest, RepeatedKeysKeepTheLastValueOnce) {
  // Small objects and objects past the size where keys are indexed.
  for (int n : {3, 40}) {
    std::string json = "{";
    // Each member ends in a comma because the two repeated keys appended below always follow.
    for (int i = 0; i < n; i++) json += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    json += "\"k1\":\"again\",\"k0\":null}";
    base::Result<base::Value> v = Decode(json);
    ASSERT_TRUE(v.ok()) << v.error().message();
    // The count stays at n only if a repeated key overwrites its entry instead of adding a second
    // one.
    EXPECT_EQ(v->as_map().entries.size(), static_cast<size_t>(n)) << n;
    EXPECT_EQ(*v->find("k1"), base::Value::String("again")) << n;
    EXPECT_TRUE(v->find("k0")->is_null()) << n;
    // An untouched neighbour shows that the replacement hit the right entry.
    EXPECT_EQ(*v->find("k2"), base::Value::Float(2)) << n;
  }
}

// The map is moved into a Value, becomes the outermost frame of the walk and is moved back
// afterwards. So "a" survives, "b" changes from 2 to 3 in place, and "c" is appended, giving three
// entries.
TEST(JSONDecodeTest, ObjectMembersMergeIntoAMap) {
  base::StringReader r(R"({"b":3,"c":[1]})");
  JSONDecoder d(r);
  base::ValueMap m;
  m.entries.emplace_back(base::Value::String("a"), base::Value::Float(1));
  m.entries.emplace_back(base::Value::String("b"), base::Value::Float(2));
  ASSERT_FALSE(ReadGenericObject(d, "spec", &m));
  // Passed without std::move, since the entries of m are still counted on the next line.
  base::Value got = base::Value::Map(m);
  EXPECT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(*got.find("a"), base::Value::Float(1));
  EXPECT_EQ(*got.find("b"), base::Value::Float(3));
  EXPECT_EQ(*got.find("c"), base::Value::List({base::Value::Float(1)}));
}

TEST(JSONDecodeTest, NestingDepthIsBounded) {
  auto nested = [](size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
  };
  // Push compares the depth before it adds a container, so the 1000th is accepted and the 1001st
  // refused.
  EXPECT_TRUE(Decode(nested(JSONDecoder::kMaxDepth, '[', ']')).ok());
  std::string objects;
  for (size_t i = 0; i < JSONDecoder::kMaxDepth; i++) objects += "{\"a\":";
  objects += "1" + std::string(JSONDecoder::kMaxDepth, '}');
  EXPECT_TRUE(Decode(objects).ok());

  // The million open brackets are never closed, yet the depth error is expected and not
  // "unexpected EOF": the walk stops at the 1001st bracket, long before the input ends.
  for (const std::string& deep : {nested(JSONDecoder::kMaxDepth + 1, '[', ']'),
                                  std::string(1000000, '['), "{\"a\":" + objects + "}"}) {
    base::Result<base::Value> v = Decode(deep);
    ASSERT_FALSE(v.ok());
    EXPECT_EQ(v.error().message(), "exceeded max nesting depth of 1000");
  }
  // Skipping a value obeys the same bound.
  base::StringReader r(std::string(20000, '['));
  JSONDecoder d(r);
  JSONKind kind;
  ASSERT_FALSE(d.Peek(&kind));
  EXPECT_EQ(d.Skip(kind).message(), "exceeded max nesting depth of 1000");
}

// Endless strings and containers stop at the default limits, whether held or skipped, instead
// of growing until memory runs out.
TEST(JSONDecodeTest, EndlessAnswersStopAtTheLimits) {
  // These texts spell out the defaults of JSONLimits, 16 << 20 bytes and 4 << 20 elements or
  // members, and must change along with them.
  const std::string string_error = "exceeded max string length of 16777216 bytes";
  const std::string array_error = "exceeded max array length of 4194304 elements";
  const std::string object_error = "exceeded max object size of 4194304 members";
  struct Case {
    std::string prefix, unit, want;
    bool skip;
  } cases[] = {
      {R"({"spec":{"k":")", "a", string_error, false},
      {"\"", "\xff", string_error, true},
      {"[", "0,", array_error, true},
      {"{", R"("k":0,)", object_error, true},
  };
  for (const Case& c : cases) {
    EndlessReader r(c.prefix, c.unit);
    JSONDecoder d(r);
    JSONKind kind;
    ASSERT_FALSE(d.Peek(&kind));
    base::Value v;
    // ReadGenericValue peeks again by itself, which does no harm because Peek consumes nothing but
    // white space.
    base::Error err = c.skip ? d.Skip(kind) : ReadGenericValue(d, "", &v);
    EXPECT_EQ(err.message(), c.want) << c.prefix << c.unit;
    // Leaves room above the costliest case: 4194304 members of 6 bytes each take about 24 MiB. The
    // run of bad bytes ends after roughly a third of 16 MiB, as each counts as three.
    EXPECT_LT(r.consumed(), 64u << 20) << c.prefix << c.unit;
  }
}

// A value exactly at a limit is read; one byte, element or member more is refused, counted as
// decoded (an escape counts what it stands for, a bad byte the three of U+FFFD).
TEST(JSONDecodeTest, LimitsCountWhatIsDecoded) {
  const JSONLimits limits{.max_string = 6, .max_elements = 3};
  struct Case {
    std::string json, want;  // want empty: decodes
  } cases[] = {
      {R"("abcdef")", ""},
      {R"("abcdefg")", "exceeded max string length of 6 bytes"},
      {R"("\n\n\n\n\n\n")", ""},
      {R"("\u00e9\u00e9\u00e9")", ""},
      {R"("\u00e9\u00e9\u00e9x")", "exceeded max string length of 6 bytes"},
      {"\"\xff\xff\"", ""},
      {"\"\xff\xffx\"", "exceeded max string length of 6 bytes"},
      {R"({"abcdefg":1})", "exceeded max string length of 6 bytes"},
      {"[1,2,3]", ""},
      {"[1,2,3,4]", "exceeded max array length of 3 elements"},
      {"[[1,2,3],[1,2,3],[1,2,3]]", ""},
      {R"({"a":1,"b":2,"c":3})", ""},
      {R"({"a":1,"b":2,"c":3,"d":4})", "exceeded max object size of 3 members"},
      {R"({"a":1,"a":2,"a":3,"a":4})", "exceeded max object size of 3 members"},
      {R"({"a":[1,2,3,4]})", "exceeded max array length of 3 elements"},
  };
  for (const Case& c : cases) {
    // Both ways must agree, since ReadString counts decoded bytes even when it has nowhere to put
    // them.
    for (bool skip : {false, true}) {
      base::StringReader r(c.json);
      JSONDecoder d(r, limits);
      JSONKind kind;
      ASSERT_FALSE(d.Peek(&kind));
      base::Value v;
      base::Error err = skip ? d.Skip(kind) : ReadGenericValue(d, "", &v);
      // An Error without a failure is expected to have an empty message, which is what lets an
      // empty want stand for success.
      EXPECT_EQ(err.message(), c.want) << c.json << (skip ? " skipped" : "");
    }
  }
}

// The string inside the skipped object decodes to x"] and would mislead a skip that merely looked
// for brackets or quotes.
TEST(JSONDecodeTest, SkipConsumesOneValue) {
  base::StringReader r(R"([{"a":[1,{"b":"x\"]"}],"c":null},true] 7)");
  JSONDecoder d(r);
  JSONKind kind;
  ASSERT_FALSE(d.Peek(&kind));
  ASSERT_FALSE(d.BeginArray());
  bool more;
  ASSERT_FALSE(d.NextElement(&more));
  ASSERT_TRUE(more);
  ASSERT_FALSE(d.Peek(&kind));
  ASSERT_EQ(kind, JSONKind::kObject);
  ASSERT_FALSE(d.Skip(kind));
  // Skip has closed the containers it opened, so the outer array is the innermost one again and
  // stepping through it can go on.
  ASSERT_FALSE(d.NextElement(&more));
  ASSERT_TRUE(more);
  ASSERT_FALSE(d.Peek(&kind));
  ASSERT_EQ(kind, JSONKind::kBool);
  // Starts as false so that the check below proves ReadBool wrote to it.
  bool b = false;
  ASSERT_FALSE(d.ReadBool(&b));
  EXPECT_TRUE(b);
  ASSERT_FALSE(d.NextElement(&more));
  EXPECT_FALSE(more);
}

// How one value is consumed: read into a tree, skipped as a generic value, or skipped for syntax.
enum class Consume { kRead, kSkipGeneric, kSkip };

// What consuming one value leaves behind: the error (syntax first, then a type error) and the
// literal of a number that follows the value, which shows where reading stopped.
std::string Outcome(const std::string& json, Consume how) {
  // The space keeps the added 7 from joining a number at the end of the text. For "01" the outcome
  // is "next: 1", as reading stops after the zero; for an empty text the 7 itself is the value and
  // the outcome is "after: EOF".
  base::StringReader in(json + " 7");
  JSONDecoder d(in);
  base::Value v;
  JSONKind kind;
  base::Error err;
  switch (how) {
    case Consume::kRead:
      err = ReadGenericValue(d, "spec", &v);
      break;
    case Consume::kSkipGeneric:
      err = SkipGenericValue(d, "spec");
      break;
    case Consume::kSkip:
      // Skip needs the kind from Peek, whereas the two generic calls peek for themselves.
      if (!(err = d.Peek(&kind))) err = d.Skip(kind);
      break;
  }
  if (err) return "error: " + err.message();
  if (d.type_error()) return "type error: " + d.type_error().message();
  std::string next;
  // The kind is not looked at before ReadNumber, so a case that decodes must leave a number next
  // in the input.
  if ((err = d.Peek(&kind)) || (err = d.ReadNumber(&next))) return "after: " + err.message();
  return "next: " + next;
}

// Skipping fails where reading fails, with the same text; a generic skip also reports the same
// type error, while a plain skip checks no number's range.
TEST(JSONDecodeTest, SkipsCheckWhatReadingChecks) {
  // One level below the limit, and below it one level above.
  const std::string deep = std::string(999, '[') + std::string(999, ']');
  const std::string too_deep = std::string(1001, '[') + std::string(1001, ']');
  const std::string cases[] = {
      "null",
      "true",
      "-12.5e3",
      R"("a\u00e9\ud800\n")",
      "[1, [2, {}], []]",
      R"({"a": {"b": [1, {"c": 1e400}]}})",
      R"({"a": 1, "b": [-1e999, 1e400]})",
      R"([{"x": [1e400]}])",
      R"({"a": 1e-400, "b": 1.7976931348623157e308})",
      R"({"a": 5, "a": {"n": 2e308}})",
      R"({"a": 1e400, "b": tru})",
      R"({"a": [1, 2,]})",
      R"({"a" 1})",
      R"({"a": 1 "b": 2})",
      "[1 2]",
      "-",
      "01",
      "\"\x01\"",
      "",
      deep,
      too_deep,
      "{\"a\":" + too_deep + "}",
  };
  for (const std::string& json : cases) {
    const std::string read = Outcome(json, Consume::kRead);
    EXPECT_EQ(Outcome(json, Consume::kSkipGeneric), read) << json.substr(0, 80);
    // A type error does not stop the walk, so the value was consumed to its end. A plain skip gets
    // equally far without noticing the range and must find the 7 next.
    const std::string skipped = read.starts_with("type error: ") ? "next: 7" : read;
    EXPECT_EQ(Outcome(json, Consume::kSkip), skipped) << json.substr(0, 80);
  }
  // Every truncation of a value that holds every kind fails the same way too.
  const std::string all = R"({"a":[1,-2.5e-3,{"b":"x\u00e9y"},true,false,null],"c":{"d":1e400}})";
  // Runs up to and including the full length, so the last round is the whole value, with its type
  // error at spec.c.d. A cut right after 1e400 leaves both errors: the number is complete and
  // recorded as out of range, then the missing brace gives "unexpected EOF".
  for (size_t n = 0; n <= all.size(); n++) {
    const std::string cut = all.substr(0, n);
    // The readers are declared before the decoders that refer to them, so they are destroyed after
    // them.
    base::StringReader skip_in(cut), read_in(cut);
    JSONDecoder skip(skip_in), read(read_in);
    base::Value v;
    base::Error skipped = SkipGenericValue(skip, "spec");
    base::Error was_read = ReadGenericValue(read, "spec", &v);
    EXPECT_EQ(skipped.message(), was_read.message()) << cut;
    EXPECT_EQ(skip.type_error().message(), read.type_error().message()) << cut;
  }
}

// Out of range, the sign of the leading digit's decimal exponent decides. 0.001e312 gives -3 + 312
// = 309 and 1000e306 gives 3 + 306 = 309, both too large; 0.00000000001e-320 gives -11 - 320 =
// -331 and becomes zero. The twenty-digit exponent checks that its sum stops growing before it can
// overflow. 0e999999 has no nonzero digit, so it is zero whatever its exponent.
TEST(JSONDecodeTest, FloatRange) {
  struct Case {
    const char* literal;
    bool ok;
    double want;
  } cases[] = {
      {"12345678901234567890", true, 12345678901234567890.0},
      {"1.7976931348623157e308", true, 1.7976931348623157e308},
      {"5e-324", true, 5e-324},
      {"1e-400", true, 0.0},
      {"-1e-400", true, -0.0},
      {"0.00000000001e-320", true, 0.0},
      {"123e-99999999999999999999", true, 0.0},
      {"1e400", false, 0},
      {"-1e400", false, 0},
      {"1.8e308", false, 0},
      {"0.001e312", false, 0},
      {"1000e306", false, 0},
      {"0e999999", true, 0.0},
  };
  for (const Case& c : cases) {
    // A value no case expects, so a result that was never written shows up.
    double got = 99;
    EXPECT_EQ(ParseJSONFloat(c.literal, &got), c.ok) << c.literal;
    if (!c.ok) continue;
    EXPECT_EQ(got, c.want) << c.literal;
    // Needed besides the comparison above because -0.0 == 0.0 holds, so only the sign bit tells
    // them apart.
    EXPECT_EQ(std::signbit(got), std::signbit(c.want)) << c.literal;
  }
}

}  // namespace
}  // namespace json
