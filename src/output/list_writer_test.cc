// JSONListWriter and YAMLListWriter against the whole list written at once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/json_writer.h"
#include "testing/values.h"
#include "testing/writers.h"
#include "yaml/yaml_writer.h"

namespace output {
namespace {

using base::Value;
using json::JSONListWriter;
using json::WriteJSON;
using yaml::WriteYAML;
using yaml::YAMLListWriter;

// Feeds each list to the streaming writers item by item and expects the same bytes as one call on
// the whole list. A new pair of list writers and buffers per list keeps one case from affecting
// the next.
TEST(ListWriters, WriteWhatTheWholeListWrites) {
  std::vector<Value> lists;
  for (const char* json : {
           "[]",
           "[1]",
           R"([null, true, "s", "", "- x", "yes", "2024-01-02"])",
           "[{}, [], [[]], {\"a\": {}}]",
           R"([[1, [2, "3"]], {"a": [{"b": "-"}], "A": null}])",
           R"([{"k": "line\nbreak"}, {"k": "<&>\u2028"}, {"k": " lead"}, "tail\n"])",
           R"([{"b": 1, "a10": {"c": [1.5, 1e21, -0.0]}, "a9": 2}])",
       }) {
    lists.push_back(testing_support::FromJSON(nlohmann::json::parse(json)));
  }
  // Records keep their field order.
  Value record = Value::Record();
  record.append(Value::String("name"), Value::String("web"));
  record.append(Value::String("id"), Value::String("d1"));
  record.append(Value::String("spec"),
                testing_support::FromJSON(nlohmann::json::parse(R"({"b":[1]})")));
  // The same record appears twice, so field order is checked on the first item and on one that
  // follows another.
  lists.push_back(Value::List({record, record}));

  for (const Value& list : lists) {
    base::StringWriter whole_json, whole_yaml, json, yaml;
    ASSERT_FALSE(WriteJSON(whole_json, list, true));
    ASSERT_FALSE(WriteYAML(whole_yaml, list));
    JSONListWriter json_list(json);
    YAMLListWriter yaml_list(yaml);
    // For "[]" this loop adds nothing, so Finish() alone has to produce the text of an empty list.
    for (const Value& item : list.as_list()) {
      ASSERT_FALSE(json_list.Add(item));
      ASSERT_FALSE(yaml_list.Add(item));
    }
    // Finish() must come before the comparison, since added items may still be buffered.
    ASSERT_FALSE(json_list.Finish());
    ASSERT_FALSE(yaml_list.Finish());
    EXPECT_EQ(json.str(), whole_json.str());
    EXPECT_EQ(yaml.str(), whole_yaml.str());
  }
}

TEST(ListWriters, AJSONItemThatCannotBeEncodedIsNotWritten) {
  base::StringWriter w;
  JSONListWriter list(w);
  ASSERT_FALSE(list.Add(Value::Int(1)));
  // The valid 2 comes before the NaN, so the item fails after part of it could be encoded. Neither
  // that 2 nor a stray comma may reach the output.
  base::Error err = list.Add(Value::List({Value::Int(2), Value::Float(NAN)}));
  EXPECT_EQ(err.message(), "json: unsupported value: NaN");
  // A refused item does not end the list: later items are still accepted, and 3 follows 1
  // directly.
  ASSERT_FALSE(list.Add(Value::Int(3)));
  ASSERT_FALSE(list.Finish());
  EXPECT_EQ(w.str(), "[\n  1,\n  3\n]\n");
}

TEST(ListWriters, ReturnTheWritersError) {
  const Value big = Value::String(std::string(100000, 'x'));
  testing_support::FailingWriter json_dest, yaml_dest;
  JSONListWriter json(json_dest);
  YAMLListWriter yaml(yaml_dest);
  // Small items wait in the buffer; a large one reaches the writer at once.
  EXPECT_FALSE(json.Add(Value::Int(1)));
  // Success here although the destination fails every write shows that Add() returning no error
  // does not mean the item was written.
  EXPECT_FALSE(yaml.Add(Value::Int(1)));
  EXPECT_EQ(json.Add(big).message(), json_dest.err.message());
  EXPECT_EQ(yaml.Add(big).message(), yaml_dest.err.message());
  // Finish() must repeat the error, so a caller that checks only the last call still learns of it.
  EXPECT_EQ(json.Finish().message(), json_dest.err.message());
  EXPECT_EQ(yaml.Finish().message(), yaml_dest.err.message());
  // A count of one after both Add(big) and Finish() shows that nothing more is sent once a write
  // has failed.
  EXPECT_EQ(json_dest.writes, 1);
  EXPECT_EQ(yaml_dest.writes, 1);
}

}  // namespace
}  // namespace output
