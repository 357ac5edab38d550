/*
 * Checks ParseDocument from the outside: each test builds a YAML text, parses it, and looks at the
 * resulting tree, the recorded lines or the exact error message. One test is driven by a vector
 * file and compares the tree after writing it back as YAML and as JSON; the others carry their
 * input inline. The later tests feed oversized, deeply nested, alias-heavy and broken input, where
 * the point is that parsing ends with an error or a value instead of crashing.
 */
#include "yaml/document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "json/json_writer.h"
#include "testing/vectors.h"
#include "yaml/yaml_writer.h"

namespace yaml {
namespace {

using base::Value;

// A write error is recorded as a test failure but does not stop the test, so the caller still
// compares whatever text was written.
std::string YAMLOf(const Value& v) {
  base::StringWriter w;
  EXPECT_FALSE(yaml::WriteYAML(w, v));
  return w.str();
}

TEST(ParseDocument, RoundTripVectors) {
  for (const auto& c : testing_support::LoadVectors("yaml-manifest-roundtrip.jsonl")) {
    std::string input = c["input"];
    SCOPED_TRACE(c["note"].get<std::string>());
    auto doc = ParseDocument(input);
    // For a vector that must be refused only the failure counts, not its wording; the trace note
    // above tells which vector broke.
    if (c.contains("decode_error")) {
      EXPECT_FALSE(doc.ok());
      continue;
    }
    ASSERT_TRUE(doc.ok()) << doc.error().message();
    EXPECT_EQ(doc->top.is_null(), c["is_nil"].get<bool>());
    // An absent document is written to YAML as an empty map, while the JSON check below gets the
    // null itself, so the two expected outputs of one vector can differ in kind.
    const Value top = doc->top.is_null() ? Value::Map() : doc->top;
    EXPECT_EQ(YAMLOf(top), c["output"].get<std::string>());
    base::StringWriter json;
    base::Error err = json::WriteJSON(json, doc->top, false);
    if (c.contains("json_error")) {
      EXPECT_TRUE(err);
    } else {
      EXPECT_FALSE(err) << err.message();
      EXPECT_EQ(json.str(), c["json"].get<std::string>());
    }
  }
}

TEST(ParseDocument, ErrorsNameTheLine) {
  struct Case {
    std::string input, want;
  };
  // Messages are compared whole, so positions matter: in "a: &x [1, *x]" the star is the 11th
  // character, hence column 11. Keys are compared by value, not spelling, which is why 1 and 0x1
  // collide. In the unclosed-quote inputs the doubled '' and the \" are escapes that do not end
  // the scalar.
  const Case cases[] = {
      {"a: 1\nb:\n  c: 1\n  c: 2\n", "line 4: duplicate key \"c\""},
      {"spec:\n  1: a\n  0x1: b\n", "line 3: duplicate key 1"},
      {"spec:\n\timage: x\n", "line 2: tab character used for indentation"},
      {"a: 1\nb: 'it''s\n", "line 2, column 4: quoted scalar is never closed"},
      {"a: !!str \"x\\\"\n", "line 1, column 4: quoted scalar is never closed"},
      {"a: !!int abc\n", "line 1, column 4: cannot read \"abc\" as !!int"},
      {"a: !!float x\n", "line 1, column 4: cannot read \"x\" as !!float"},
      {"a: !!bool yes\n", "line 1, column 4: cannot read \"yes\" as !!bool"},
      {"a: !!binary '@@@@'\n", "line 1, column 4: !!binary value is not valid base64"},
      {"- a\n", "line 1: the top level is a list, want a mapping"},
      {"\"text\"\n", "line 1: the top level is a scalar, want a mapping"},
      {"a:\n  ? {x: 1}\n  : 2\n", "line 2: a mapping key must be a scalar, not a mapping"},
      {"a: &x [1, *x]\n", "line 1, column 11: alias refers to a node that contains it"},
      {"a:\n  <<: [{x: 1}, 2]\n",
       "line 2: the value of a merge key \"<<\" must be a mapping or a list of mappings"},
  };
  for (const auto& c : cases) {
    auto doc = ParseDocument(c.input);
    ASSERT_FALSE(doc.ok()) << c.input;
    EXPECT_EQ(doc.error().message(), c.want) << c.input;
  }
}

TEST(ParseDocument, TopLevelKeysAreSourceTextAndLinesAreKept) {
  auto doc = ParseDocument("0x1F: a\n~: dropped\ntrue: b\n'q': c\nnested:\n  0x1F: d\n");
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  const auto& e = doc->top.as_map().entries;
  // Five top-level keys other than the null one would be a sign that "~" was kept; its line, 2, is
  // likewise missing from the lines checked below.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].first, Value::String("0x1F"));
  EXPECT_EQ(e[1].first, Value::String("true"));
  EXPECT_EQ(e[2].first, Value::String("q"));
  // Only top-level keys stay as written: the same 0x1F one level down is resolved to the integer
  // 31.
  EXPECT_EQ(e[3].second.as_map().entries[0].first, Value::Int(31));
  EXPECT_EQ(doc->lines, (std::vector<int>{1, 3, 4, 5}));
}

TEST(ParseDocument, MergeRules) {
  // Explicit keys win wherever they stand; among merged maps the earlier wins; a merge at the
  // top level turns non-string keys into text.
  auto doc = ParseDocument(
      "a: &a {x: 1, y: 1, 7: seven}\n"
      "b: &b {x: 2, z: 2}\n"
      "c:\n  x: 0\n  <<: [*a, *b]\n"
      "<<: *a\n");
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  // In c, x stays 0 although the merge comes after it, y is 1 from a, and z is 2 because only b
  // has it. The key 7 remains an integer inside c but becomes the quoted string "7" at the top.
  // The expected text has its keys sorted, and "y" is quoted because older readers take it for a
  // boolean.
  EXPECT_EQ(YAMLOf(doc->top),
            "\"7\": seven\na:\n  7: seven\n  x: 1\n  \"y\": 1\nb:\n  x: 2\n  z: 2\n"
            "c:\n  7: seven\n  x: 0\n  \"y\": 1\n  z: 2\nx: 1\n\"y\": 1\n");
  auto quoted = ParseDocument("a: {\"<<\": 1}\n");  // a quoted "<<" is an ordinary key
  ASSERT_TRUE(quoted.ok());
  EXPECT_EQ(*quoted->top.find("a")->find("<<"), Value::Int(1));
}

TEST(ParseDocument, SourceTextForm) {
  auto doc = ParseDocument(
      "a: 0x1F\nb: 2001-12-14\nc: ~\nd: !!binary aGk=\ne: .inf\nf: \"q\"\ng: {h: 010}\n",
      ScalarForm::kSourceText);
  // Null and !!binary are the two exceptions to keeping the source: c is still null and aGk= still
  // decodes to "hi". The nested 010 shows that the form applies below the top level too, where the
  // resolved form would give 8.
  ASSERT_TRUE(doc.ok()) << doc.error().message();
  const Value& t = doc->top;
  EXPECT_EQ(*t.find("a"), Value::String("0x1F"));
  EXPECT_EQ(*t.find("b"), Value::String("2001-12-14"));
  EXPECT_TRUE(t.find("c")->is_null());
  EXPECT_EQ(*t.find("d"), Value::String("hi"));
  EXPECT_EQ(*t.find("e"), Value::String(".inf"));
  EXPECT_EQ(*t.find("f"), Value::String("q"));
  EXPECT_EQ(*t.find("g")->find("h"), Value::String("010"));
}

TEST(ParseDocument, NestingDepth) {
  // Two levels, for example, give "a: [[]]".
  auto nested = [](int levels) {
    return "a: " + std::string(levels, '[') + std::string(levels, ']') + "\n";
  };
  EXPECT_TRUE(ParseDocument(nested(100)).ok());
  auto deep = ParseDocument(nested(10001));
  ASSERT_FALSE(deep.ok());
  EXPECT_NE(deep.error().message().find("nesting too deep"), std::string::npos);
}

TEST(ParseDocument, ExpansionBudget) {
  // 2,000 aliases of a 1,000-item list: two million nodes.
  std::string wide = "a: &a [";
  // With the closing "1" the list has 1,001 items, and b ends up with 2,001 aliases, so full
  // expansion would need over 2,000,000 nodes, twice the budget.
  for (int i = 0; i < 1000; ++i) wide += "1,";
  wide += "1]\nb: [";
  for (int i = 0; i < 2000; ++i) wide += "*a,";
  wide += "*a]\n";
  auto r = ParseDocument(wide);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("more than 1000000 nodes"), std::string::npos);

  // 70 aliases of a 1 MiB scalar: 70 MiB of text from a small file.
  std::string big = "a: &a " + std::string(1 << 20, 'x') + "\nb: [";
  // The final alias makes 71 copies, 71 MiB against a budget of 64 MiB. The node count stays under
  // a hundred, so only the byte budget can stop this input.
  for (int i = 0; i < 70; ++i) big += "*a,";
  big += "*a]\n";
  r = ParseDocument(big);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().message().find("bytes of scalars"), std::string::npos);
}

TEST(ParseDocument, RefusesLongTextAndStopsAtTheFirstDuplicate) {
  std::string lines;
  while (lines.size() <= kMaxTextBytes) lines += "a: b\n";
  auto r = ParseDocument(lines);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "document too large: more than 16777216 bytes");
  r = ParseDocument(lines.substr(0, 1 << 20));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "line 2: duplicate key \"a\"");
}

TEST(ParseDocument, EveryTruncationAndGarbageIsHandled) {
  // No crash, no exception: every prefix of a manifest, and bytes that are not YAML at all.
  const std::string text =
      "apiVersion: v1\nmetadata: {name: \"web\", labels: {a: 'b'}}\nspec: &s\n  env:\n"
      "  - name: A\n    value: |\n      x\n  <<: {z: !!binary aGk=}\nother: *s\n";
  // Some prefixes are valid YAML and others are not, so the result is discarded; n runs from the
  // empty text to the whole manifest.
  for (size_t n = 0; n <= text.size(); ++n) (void)ParseDocument(text.substr(0, n));
  std::string garbage;
  uint32_t x = 12345;
  for (int i = 0; i < 1 << 16; ++i) {
    // Unsigned arithmetic wraps by definition, so the fixed seed yields the same bytes on each run
    // and a failure can be repeated. The byte comes from bits 16 to 23, since the low bits of such
    // a generator repeat quickly.
    x = x * 1103515245u + 12345u;
    garbage += static_cast<char>(x >> 16);
  }
  for (size_t start : {0, 1, 2, 3}) (void)ParseDocument(garbage.substr(start));
}

}  // namespace
}  // namespace yaml
