// Value: the in-memory tree of JSON/YAML data that the decoders build and the writers print.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace base {

class Value;
using ValueList = std::vector<Value>;

// A mapping. Keys are usually strings; manifests may also hold numbers, booleans or null keys.
// |ordered| marks a record view whose entries keep their field order on output; other maps are
// printed with sorted keys.
struct ValueMap {
  std::vector<std::pair<Value, Value>> entries;
  bool ordered = false;
  friend bool operator==(const ValueMap& a, const ValueMap& b);
};

// A tree value: null, bool, signed or unsigned 64-bit integer, double, string (bytes, normally
// UTF-8), list or map. A plain value type: copies are deep.
class Value {
 public:
  enum class Kind { kNull, kBool, kInt, kUint, kFloat, kString, kList, kMap };

  Value() = default;
  static Value Bool(bool b) { return Value(Data(b)); }
  static Value Int(int64_t i) { return Value(Data(i)); }
  static Value Uint(uint64_t u) { return Value(Data(u)); }
  static Value Float(double d) { return Value(Data(d)); }
  static Value String(std::string s) { return Value(Data(std::move(s))); }
  static Value List(ValueList l = {}) { return Value(Data(std::move(l))); }
  static Value Map(ValueMap m = {}) { return Value(Data(std::move(m))); }
  // An ordered map (record view).
  static Value Record() { return Map(ValueMap{{}, true}); }

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_string() const { return kind() == Kind::kString; }
  bool is_map() const { return kind() == Kind::kMap; }
  bool is_list() const { return kind() == Kind::kList; }

  bool as_bool() const { return std::get<bool>(data_); }
  int64_t as_int() const { return std::get<int64_t>(data_); }
  uint64_t as_uint() const { return std::get<uint64_t>(data_); }
  double as_float() const { return std::get<double>(data_); }
  const std::string& as_string() const { return std::get<std::string>(data_); }
  std::string& as_string() { return std::get<std::string>(data_); }
  const ValueList& as_list() const { return std::get<ValueList>(data_); }
  ValueList& as_list() { return std::get<ValueList>(data_); }
  const ValueMap& as_map() const { return std::get<ValueMap>(data_); }
  ValueMap& as_map() { return std::get<ValueMap>(data_); }

  // Map helpers. find() returns the value of the first entry whose key is the string |key|, or
  // nullptr. set() replaces that entry's value or appends a new entry.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  void set(std::string key, Value v);
  // Appends without looking for an existing key (records, decoders that already checked).
  void append(Value key, Value v) { as_map().entries.emplace_back(std::move(key), std::move(v)); }

  bool operator==(const Value& o) const { return data_ == o.data_; }

 private:
  using Data = std::variant<std::monostate, bool, int64_t, uint64_t, double, std::string, ValueList,
                            ValueMap>;
  explicit Value(Data d) : data_(std::move(d)) {}
  Data data_;
};

// Maps compare by their entries; the ordered mark is a presentation choice.
inline bool operator==(const ValueMap& a, const ValueMap& b) { return a.entries == b.entries; }

}  // namespace base
