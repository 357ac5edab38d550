#include "json/json_skip.h"

#include <gtest/gtest.h>

#include <string>

namespace json {
namespace {

// What reading one value leaves behind: the error (syntax first, then a type error) and the
// literal of a number that follows the value, which shows where reading stopped.
std::string Outcome(const std::string& json, bool skip) {
  base::StringReader in(json + " 7");
  JSONDecoder d(in);
  base::Value v;
  base::Error err = skip ? SkipGenericValue(d, "spec") : ReadGenericValue(d, "spec", &v);
  if (err) return "error: " + err.message();
  if (d.type_error()) return "type error: " + d.type_error().message();
  std::string next;
  JSONKind kind;
  if ((err = d.Peek(&kind)) || (err = d.ReadNumber(&next))) return "after: " + err.message();
  return "next: " + next;
}

TEST(SkipGenericValueTest, ChecksWhatReadingChecks) {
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
    EXPECT_EQ(Outcome(json, true), Outcome(json, false)) << json.substr(0, 80);
  }
  // Every truncation of a value that holds every kind fails the same way too.
  const std::string all = R"({"a":[1,-2.5e-3,{"b":"x\u00e9y"},true,false,null],"c":{"d":1e400}})";
  for (size_t n = 0; n <= all.size(); n++) {
    const std::string cut = all.substr(0, n);
    base::StringReader skip_in(cut), read_in(cut);
    JSONDecoder skip(skip_in), read(read_in);
    base::Value v;
    base::Error skipped = SkipGenericValue(skip, "spec");
    base::Error was_read = ReadGenericValue(read, "spec", &v);
    EXPECT_EQ(skipped.message(), was_read.message()) << cut;
    EXPECT_EQ(skip.type_error().message(), read.type_error().message()) << cut;
  }
}

}  // namespace
}  // namespace json
