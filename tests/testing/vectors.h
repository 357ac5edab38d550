// The reference vector files under tests/vectors/.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace testing_support {

// Every line of tests/vectors/|file| parsed as JSON. Fields named "<key>_b64" are decoded and
// stored under "<key>" as a JSON string holding the raw bytes.
std::vector<nlohmann::json> LoadVectors(const std::string& file);

}  // namespace testing_support
