/*
 * Converts parsed JSON to base::Value by recursion: scalars map directly, while arrays and objects
 * convert each child and append it to a new container.
 */
#include "testing/values.h"

#include <cstdint>
#include <string>

namespace testing_support {

base::Value FromJSON(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      return base::Value();
    case nlohmann::json::value_t::boolean:
      return base::Value::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer:
      return base::Value::Int(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      // The parser stores non-negative integers as unsigned, so those that fit become Int here: 5
      // gives Int, while 9223372036854775808, one above INT64_MAX, gives Uint.
      return u <= INT64_MAX ? base::Value::Int(static_cast<int64_t>(u)) : base::Value::Uint(u);
    }
    case nlohmann::json::value_t::number_float:
      return base::Value::Float(j.get<double>());
    case nlohmann::json::value_t::string:
      return base::Value::String(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      base::ValueList l;
      for (const auto& item : j) l.push_back(FromJSON(item));
      return base::Value::List(std::move(l));
    }
    default: {
      base::Value m = base::Value::Map();
      // nlohmann::json iterates objects in key order, not text order: {"b":1,"a":2} appends a,
      // then b.
      for (const auto& [k, v] : j.items()) m.append(base::Value::String(k), FromJSON(v));
      return m;
    }
  }
}

base::Value KeyK(base::Value v) {
  base::Value m = base::Value::Map();
  m.append(base::Value::String("k"), std::move(v));
  return m;
}

}  // namespace testing_support
