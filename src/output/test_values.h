// Test helpers for the output tests: values built from JSON text and writers that fail.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/io.h"
#include "base/value.h"

namespace output_test {

// The Value of a parsed JSON document: objects become sorted (unordered) maps, integers Int or
// Uint, other numbers Float.
inline base::Value FromJSON(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return base::Value();
    case nlohmann::json::value_t::boolean: return base::Value::Bool(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return base::Value::Int(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      return u <= INT64_MAX ? base::Value::Int(static_cast<int64_t>(u)) : base::Value::Uint(u);
    }
    case nlohmann::json::value_t::number_float: return base::Value::Float(j.get<double>());
    case nlohmann::json::value_t::string: return base::Value::String(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      base::ValueList l;
      for (const auto& item : j) l.push_back(FromJSON(item));
      return base::Value::List(std::move(l));
    }
    default: {
      base::Value m = base::Value::Map();
      for (const auto& [k, v] : j.items()) m.append(base::Value::String(k), FromJSON(v));
      return m;
    }
  }
}

// A map with one entry, "k": |v|.
inline base::Value KeyK(base::Value v) {
  base::Value m = base::Value::Map();
  m.append(base::Value::String("k"), std::move(v));
  return m;
}

// A writer whose every write fails with the same error.
class FailingWriter : public base::Writer {
 public:
  base::Error Write(std::string_view) override {
    writes++;
    return err;
  }
  base::Error err = base::errorf("write /dev/stdout: broken pipe");
  int writes = 0;
};

}  // namespace output_test
