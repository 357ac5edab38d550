// Everything the YAML writer prints must read back as the string that was written.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <random>

#include "base/utf8.h"
#include "testing/values.h"
#include "testing/vectors.h"
#include "yaml/yaml_writer.h"

namespace yaml {
namespace {

using base::Value;

// The text of the scalar |node| as read, with !!binary decoded to its bytes.
std::string ReadScalar(const YAML::Node& node) {
  if (node.Tag() == "tag:yaml.org,2002:binary") {
    const std::vector<unsigned char> bytes = YAML::DecodeBase64(node.Scalar());
    return std::string(bytes.begin(), bytes.end());
  }
  return node.Scalar();
}

// |s| as yaml-cpp returns it: its reader decodes the escape \N to the single byte 0x85 instead
// of the two-byte UTF-8 form of U+0085.
std::string ReaderView(std::string s) {
  if (!base::ValidUTF8(s)) return s;  // written as !!binary
  for (size_t p; (p = s.find("\xC2\x85")) != std::string::npos;) s.replace(p, 2, "\x85");
  return s;
}

// Writes |s| as a value, as a list item, as a key and as a nested value with |indent|, and
// checks that each reads back as |s|; a failure names the printed document.
void ExpectRoundTrip(const std::string& s, int indent) {
  Value as_key = Value::Map();
  as_key.append(Value::String(s), Value::List({Value::Int(1), Value::Int(2)}));
  const Value docs[] = {
      testing_support::KeyK(Value::String(s)),
      Value::List({Value::String(s), Value::String("after")}),
      as_key,
      testing_support::KeyK(Value::List({testing_support::KeyK(Value::String(s))})),
  };
  for (size_t d = 0; d < std::size(docs); d++) {
    base::StringWriter w;
    ASSERT_FALSE(WriteYAML(w, docs[d], indent));
    YAML::Node root;
    try {
      root = YAML::Load(w.str());
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << "unreadable: " << e.what() << "\n" << w.str();
      continue;
    }
    std::string got;
    try {
      switch (d) {
        case 0:
          got = ReadScalar(root["k"]);
          break;
        case 1:
          got = ReadScalar(root[0]);
          break;
        case 2:
          got = ReadScalar(root.begin()->first);
          break;
        case 3:
          got = ReadScalar(root["k"][0]["k"]);
          break;
      }
    } catch (const YAML::Exception& e) {
      ADD_FAILURE() << "wrong shape: " << e.what() << "\n" << w.str();
      continue;
    }
    EXPECT_EQ(got, ReaderView(s)) << "document " << d << ":\n" << w.str();
  }
}

TEST(YAMLRoundTrip, VectorStrings) {
  for (const auto& c : testing_support::LoadVectors("yaml-scalars.jsonl")) {
    if (c["type"] != "string") continue;
    ExpectRoundTrip(c["input"].get<std::string>(), 2);
    ExpectRoundTrip(c["input"].get<std::string>(), 4);
  }
}

// Random texts from an alphabet rich in the characters that change how a string is written.
TEST(YAMLRoundTrip, GeneratedStrings) {
  const std::vector<std::string> pieces = {" ",
                                           "  ",
                                           "\n",
                                           "\t",
                                           "\r",
                                           "a",
                                           "Z",
                                           "0",
                                           "1",
                                           "9",
                                           "-",
                                           "+",
                                           ".",
                                           "_",
                                           ":",
                                           "#",
                                           "'",
                                           "\"",
                                           "\\",
                                           ",",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "&",
                                           "*",
                                           "!",
                                           "|",
                                           ">",
                                           "%",
                                           "@",
                                           "`",
                                           "?",
                                           "~",
                                           "e",
                                           "x",
                                           "y",
                                           "n",
                                           "true",
                                           "null",
                                           "0x",
                                           "---",
                                           "...",
                                           "é",
                                           "日",
                                           "😀",
                                           "\xC2\xA0",
                                           "\xC2\x85",
                                           "\xE2\x80\xA8",
                                           "\xEF\xBB\xBF",
                                           "\xEE\x80\x80",
                                           "\x01",
                                           "\x7F",
                                           "\x1B",
                                           std::string(1, '\0'),
                                           "\xFF",
                                           "\xC3"};
  std::mt19937 rng(12345);
  for (int i = 0; i < 10000; i++) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; k++) s += pieces[rng() % pieces.size()];
    if (i % 10 == 0) {
      while (s.size() <= 128) s += s;  // long keys take the explicit "? " form
    }
    ExpectRoundTrip(s, i % 3 == 0 ? 4 : 2);
    if (HasFailure()) return;  // one printed counter-example is enough
  }
  for (int i = 0; i < 2000; i++) {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 12);
    for (int k = 0; k < n; k++) s += static_cast<char>(rng() % 256);
    ExpectRoundTrip(s, 2);
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace yaml
