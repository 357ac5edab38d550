// Checking a generic JSON value without keeping it.
#pragma once

#include <string_view>

#include "base/error.h"
#include "json/json_decode.h"

namespace json {

// Consumes the next value exactly as ReadGenericValue reads it (the same syntax and nesting
// errors, the same type error for a number out of double range, named after |field| and the
// keys leading to it) but builds nothing, so its cost does not grow with the value's size.
base::Error SkipGenericValue(JSONDecoder& d, std::string_view field);

}  // namespace json
