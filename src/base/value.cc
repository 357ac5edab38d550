/*
 * Looks up and replaces map entries by string key in a linear scan, so the first of duplicate keys
 * wins.
 */
#include "base/value.h"

namespace base {

const Value* Value::find(std::string_view key) const {
  for (const auto& [k, v] : as_map().entries) {
    // as_string() throws on a key of another kind, so the kind is tested first.
    if (k.is_string() && k.as_string() == key) return &v;
  }
  return nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

void Value::set(std::string key, Value v) {
  if (Value* existing = find(key)) {
    *existing = std::move(v);
    return;
  }
  append(Value::String(std::move(key)), std::move(v));
}

}  // namespace base
