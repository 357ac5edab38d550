/*
 * Narrows the view from both ends one decoded rune at a time without copying, so the result points
 * into the caller's bytes.
 */
#include "cmd/trim_space.h"

#include <cstdint>

#include "base/utf8.h"

namespace cmd {
namespace {

bool isSpaceRune(uint32_t r) {
  return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  size_t w = 0;
  while (!s.empty() && isSpaceRune(base::DecodeRune(s, &w))) s.remove_prefix(w);
  while (!s.empty()) {
    size_t start = s.size() - 1;  // back up to the first byte of the last rune
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const uint32_t r = base::DecodeRune(s.substr(start), &w);
    // A decode that does not end exactly at the end of the text means a malformed tail, which
    // stays. For U+3000 (E3 80 80), start backs up two bytes and w is 3.
    if (start + w != s.size() || !isSpaceRune(r)) break;
    s.remove_suffix(w);
  }
  return s;
}

}  // namespace cmd
