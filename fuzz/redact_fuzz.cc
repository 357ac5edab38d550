// Fuzz target: redaction ends for any text and secrets, and a bearer-token-shaped secret of at
// least 8 bytes is gone from the result, which a second pass leaves as it is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/redact.h"

namespace {

bool TokenShaped(const std::string& s) {
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string("-._~+/=").find(c) != std::string::npos;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Input: up to three secrets and then the text, separated by NUL bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> secrets;
  while (secrets.size() < 3) {
    size_t nul = in.find('\0');
    if (nul == std::string::npos) break;
    secrets.push_back(in.substr(0, nul));
    in.erase(0, nul + 1);
  }
  const std::string out = base::Redact(in, secrets);
  // At worst every byte is a one-byte secret standing alone.
  if (out.size() > in.size() * base::kRedacted.size()) std::abort();
  for (const std::string& s : secrets) {
    if (s.size() < base::kRedactAnywhereLength || !TokenShaped(s)) continue;
    if (std::string(base::kRedacted).find(s) != std::string::npos) continue;
    if (out.find(s) != std::string::npos) std::abort();
  }
  bool all_long_tokens = !secrets.empty();
  for (const std::string& s : secrets) {
    all_long_tokens = all_long_tokens && s.size() >= base::kRedactAnywhereLength &&
                      TokenShaped(s) && std::string(base::kRedacted).find(s) == std::string::npos;
  }
  if (all_long_tokens && base::Redact(out, secrets) != out) std::abort();
  return 0;
}
