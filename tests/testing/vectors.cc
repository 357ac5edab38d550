/*
 * Loads a file of one JSON document per line, skipping empty lines. A file that does not open,
 * malformed JSON or bad base64 throws, so no partial result is returned.
 */
#include "testing/vectors.h"

#include <fstream>
#include <stdexcept>
#include <utility>

#include "yaml/base64.h"

namespace testing_support {

std::vector<nlohmann::json> LoadVectors(const std::string& file) {
  std::ifstream in(std::string(OXLEN_VECTORS_DIR) + "/" + file);
  if (!in) throw std::runtime_error("missing vector file " + file);
  std::vector<nlohmann::json> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    // Names are gathered first so that j gains no fields while it is being iterated.
    std::vector<std::string> b64;
    for (auto& [k, v] : j.items()) {
      // "in_b64" later yields "in"; a bare "_b64" is left alone.
      if (k.size() > 4 && k.compare(k.size() - 4, 4, "_b64") == 0) b64.push_back(k);
    }
    for (const auto& k : b64) {
      auto bytes = yaml::DecodeBase64(j[k].get<std::string>());
      if (!bytes) throw std::runtime_error("bad base64 in " + k + " of vector file " + file);
      j[k.substr(0, k.size() - 4)] = std::move(*bytes);
    }
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace testing_support
