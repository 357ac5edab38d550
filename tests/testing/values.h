// Values built from JSON text, to state a test's input briefly.
#pragma once

#include <nlohmann/json.hpp>

#include "base/value.h"

namespace testing_support {

// The Value of a parsed JSON document: objects become sorted (unordered) maps, integers Int or
// Uint, other numbers Float.
base::Value FromJSON(const nlohmann::json& j);

// A map with one entry, "k": |v|.
base::Value KeyK(base::Value v);

}  // namespace testing_support
