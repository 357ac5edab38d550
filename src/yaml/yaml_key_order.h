// The order in which the YAML writer prints the keys of an unordered map.
#pragma once

#include "base/value.h"

namespace yaml {

// Strict weak "a before b" for map keys: numbers and booleans (as 0/1) by value, then kind;
// other kinds by kind (bool < int < uint < float < null < string); two strings rune by rune
// with runs of digits compared by numeric value, so "a2" < "a10".
bool YAMLKeyLess(const base::Value& a, const base::Value& b);

}  // namespace yaml
