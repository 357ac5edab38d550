#include "testing/vectors.h"

#include <fstream>
#include <stdexcept>

namespace testing_support {

std::string Base64Decode(const std::string& in) {
  static const std::string chars =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int val = 0, bits = -8;
  for (char c : in) {
    if (c == '=') break;
    auto pos = chars.find(c);
    if (pos == std::string::npos) continue;
    val = (val << 6) + static_cast<int>(pos);
    bits += 6;
    if (bits >= 0) {
      out.push_back(static_cast<char>((val >> bits) & 0xFF));
      bits -= 8;
    }
  }
  return out;
}

std::vector<nlohmann::json> LoadVectors(const std::string& file) {
  std::ifstream in(std::string(OXLEN_VECTORS_DIR) + "/" + file);
  if (!in) throw std::runtime_error("missing vector file " + file);
  std::vector<nlohmann::json> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    std::vector<std::string> b64;
    for (auto& [k, v] : j.items()) {
      if (k.size() > 4 && k.compare(k.size() - 4, 4, "_b64") == 0) b64.push_back(k);
    }
    for (const auto& k : b64) j[k.substr(0, k.size() - 4)] = Base64Decode(j[k].get<std::string>());
    out.push_back(std::move(j));
  }
  return out;
}

}  // namespace testing_support
