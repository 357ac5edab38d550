/*
 * Compares the exact text WriteYAML gives with the text wanted, and checks what it returns when
 * the writer fails. One test reads cases from yaml-scalars.jsonl: the type of a case picks the
 * builder that turns its input text into a Value, and the output must equal the recorded one.
 * Another runs a table of layouts, each with its own indent. The last two use a FailingWriter to
 * see its error come back after a single write.
 */
#include "yaml/yaml_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "testing/values.h"
#include "testing/vectors.h"
#include "testing/writers.h"

namespace yaml {
namespace {

using base::Value;
using testing_support::FromJSON;
using testing_support::KeyK;

// An ordered map (record) with these entries.
Value Record(std::initializer_list<std::pair<std::string, Value>> entries) {
  Value m = Value::Record();
  for (const auto& [k, v] : entries) m.append(Value::String(k), v);
  return m;
}

// The emitted deployment resource with the stand-in group.
Value Deployment(Value spec) {
  // The entries go in as spec, metadata, kind, apiVersion, the reverse of sorted order, so a
  // writer that kept insertion order would give a different text.
  Value m = Value::Map();
  m.append(Value::String("spec"), std::move(spec));
  m.append(Value::String("metadata"), Record({{"name", Value::String("web")}}));
  m.append(Value::String("kind"), Value::String("DomainDeployment"));
  m.append(Value::String("apiVersion"), Value::String("example.invalid/v1alpha1"));
  return m;
}

// Two inputs are names of documents built here by hand; any other input is itself the document, as
// JSON in which nil stands for null.
Value StructureCase(const std::string& input) {
  if (input == "deploy emit example") {
    Value spec = Value::Map();
    spec.append(Value::String("resources"),
                Record({{"limits", Record({{"memory", Value::String("512Mi")}})}}));
    spec.append(Value::String("image"), Value::String("nginx"));
    spec.append(
        Value::String("env"),
        Value::List({Record({{"name", Value::String("A")}, {"value", Value::String("1")}})}));
    return Deployment(std::move(spec));
  }
  if (input == "emit with empty spec") return Deployment(Value::Map());
  std::string json = input;
  // The search restarts from the front each time and still ends, because null does not contain
  // nil. It also looks inside strings: "vanilla" would be changed.
  for (size_t p; (p = json.find("nil")) != std::string::npos;) json.replace(p, 3, "null");
  return FromJSON(nlohmann::json::parse(json));
}

Value KeysCase(const std::string& input) {
  if (input.rfind("map[", 0) == 0) {  // the mixed-kinds case, spelled as a literal
    Value m = Value::Map();
    m.append(Value::Int(1), Value::String("a"));
    m.append(Value::String("b"), Value::Int(2));
    m.append(Value::Bool(true), Value::String("c"));
    m.append(Value::Float(1.5), Value::String("d"));
    m.append(Value::String("1"), Value::String("e"));
    m.append(Value::Bool(false), Value::String("f"));
    m.append(Value(), Value::String("g"));
    m.append(Value::Int(10), Value::String("h"));
    m.append(Value::Int(2), Value::String("i"));
    return m;
  }
  std::string json = input;
  // The keys in the input are parted by a space alone: ["a" "b"] becomes ["a", "b"], which parses
  // as JSON.
  for (size_t p; (p = json.find("\" \"")) != std::string::npos;) json.replace(p, 3, "\", \"");
  Value m = Value::Map();
  for (const auto& k : nlohmann::json::parse(json))
    m.append(Value::String(k.get<std::string>()), Value::Int(1));
  return m;
}

Value ScalarCase(const std::string& type, const std::string& input) {
  if (type == "string") return Value::String(input);
  if (type == "int" || type == "int64") {
    // stoll would stop at the first < and give 1, so this spelling is matched beforehand and
    // yields 4611686018427387904.
    if (input == "1<<62") return Value::Int(int64_t{1} << 62);
    return Value::Int(std::stoll(input));
  }
  if (type == "uint64") return Value::Uint(std::stoull(input));
  // strtod also reads spellings of infinity and NaN, and returns infinity on overflow where
  // std::stod would throw.
  if (type == "float64") return Value::Float(std::strtod(input.c_str(), nullptr));
  if (type == "bool") return Value::Bool(input == "true");
  return Value();
}

TEST(WriteYAML, ScalarVectors) {
  for (const auto& c : testing_support::LoadVectors("yaml-scalars.jsonl")) {
    const std::string type = c["type"], input = c["input"];
    Value v = type == "structure" ? StructureCase(input)
              : type == "keys"    ? KeysCase(input)
                                  : KeyK(ScalarCase(type, input));
    base::StringWriter w;
    ASSERT_FALSE(WriteYAML(w, v)) << input;
    EXPECT_EQ(w.str(), c["output"].get<std::string>())
        << type << " " << testing::PrintToString(input);
  }
}

TEST(WriteYAML, Layout) {
  struct Case {
    const char* name;
    Value v;
    int indent;
    std::string want;
  };
  // Some wanted texts turn on a count. With indent 4, the string " a\nb" needs the header |4-,
  // because a reader would otherwise take the first line's own space for indentation; that line
  // then starts with 4 + 1 = 5 spaces. A key of 128 bytes still fits the "key: value" form, while
  // one of 129 bytes switches to "? key" with the value on the next line.
  const Case cases[] = {
      {"top-level scalar", Value::String("x"), 2, "x\n"},
      {"top-level literal", Value::String("a\nb"), 2, "|-\n  a\n  b\n"},
      {"record keeps field order", Record({{"b", Value::Int(1)}, {"a", Value::Int(2)}}), 2, "b: 1\na: 2\n"},
      {"indent 4 literal", Record({{"token", Value::String("line1\nline2")}}), 4,
       "token: |-\n    line1\n    line2\n"},
      {"indent 4 nesting", Record({{"a", Record({{"b", Value::List({Value::Int(1)})}})}}), 4,
       "a:\n    b:\n        - 1\n"},
      {"indent 4 leading space literal", Record({{"t", Value::String(" a\nb")}}), 4, "t: |4-\n     a\n    b\n"},
      {"list item holding a list of maps", Value::List({Value::List({Record({{"a", Value::Int(1)},
                                                                             {"b", Value::Int(2)}})})}),
       2, "- - a: 1\n    b: 2\n"},
      {"literal keeping two line ends in a list", Value::List({Value::String("x\n\n"), Value::Int(1)}), 2,
       "- |+\n  x\n\n- 1\n"},
      {"multi-line key", Record({{"a\nb", Value::Int(1)}}), 2, "? \"a\\nb\"\n: 1\n"},
      {"long key", Record({{std::string(129, 'x'), Record({{"y", Value::Int(1)}})}}), 2,
       "? " + std::string(129, 'x') + "\n: \"y\": 1\n"},
      {"key of 128 bytes stays simple", Record({{std::string(128, 'x'), Value::Int(1)}}), 2,
       std::string(128, 'x') + ": 1\n"},
      {"binary key", Record({{"\xff", Value::Int(1)}}), 2, "!!binary /w==: 1\n"},
      {"float keys", [] {
         // Built as a Map because Record() takes only string keys. The wanted text puts NaN before
         // negative infinity, and both before 3.
         Value m = Value::Map();
         m.append(Value::Float(NAN), Value::Int(1));
         m.append(Value::Float(-INFINITY), Value::Int(2));
         m.append(Value::Uint(3), Value::Int(3));
         return m;
       }(), 2, ".nan: 1\n-.inf: 2\n3: 3\n"},
  };
  for (const auto& c : cases) {
    base::StringWriter w;
    ASSERT_FALSE(WriteYAML(w, c.v, c.indent)) << c.name;
    EXPECT_EQ(w.str(), c.want) << c.name;
  }
}

TEST(WriteYAML, ReturnsTheWritersError) {
  testing_support::FailingWriter w;
  EXPECT_EQ(WriteYAML(w, KeyK(Value::String("x"))).message(), "write /dev/stdout: broken pipe");
  EXPECT_EQ(w.writes, 1);
}

TEST(WriteYAML, LargeDocumentsAreWrittenInChunks) {
  // Each item takes 15 bytes: two for the dash and space, twelve for the quoted digits and one for
  // the line end, so the whole document is 300000 bytes.
  base::ValueList items(20000, Value::String("0123456789"));
  testing_support::FailingWriter failing;
  EXPECT_EQ(WriteYAML(failing, Value::List(items)).message(), "write /dev/stdout: broken pipe");
  EXPECT_EQ(failing.writes, 1) << "no write after the first failure";

  base::StringWriter w;
  ASSERT_FALSE(WriteYAML(w, Value::List(items)));
  EXPECT_EQ(w.str().size(), items.size() * std::string("- \"0123456789\"\n").size());
}

}  // namespace
}  // namespace yaml
