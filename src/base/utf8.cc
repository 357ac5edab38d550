/*
 * Decodes and encodes UTF-8 and builds counting, trimming and quoting on top of that. The loops
 * over runes call DecodeRune and cut off the width it reports, which is at least 1 for non-empty
 * input, so they always move on. A returned kRuneError is ambiguous by itself: width 1 means an
 * invalid byte, width 3 a real U+FFFD in the text. The ASCII helpers work on single bytes and need
 * no decoding.
 */
#include "base/utf8.h"

namespace base {

// The lead byte gives the length and the smallest value that needs it, each further byte adds six
// bits, and the value is checked last. For C3 A9, r starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
uint32_t DecodeRune(std::string_view s, size_t* width) {
  if (s.empty()) {
    *width = 0;
    return kRuneError;
  }
  const auto b0 = static_cast<unsigned char>(s[0]);
  *width = 1;
  // The width is already 1 here and stays so on every failure below, so a caller skips one byte
  // and tries again at the next.
  if (b0 < 0x80) return b0;
  int n;
  uint32_t r, min;
  // C0 and C1 are left out: they could only start overlong forms of values below 0x80.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, r = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, r = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, r = b0 & 0x07, min = 0x10000;
  } else {
    // A continuation byte with no lead, C0, C1, or F5 and above, which would exceed U+10FFFF.
    return kRuneError;
  }
  if (s.size() < static_cast<size_t>(n)) return kRuneError;
  for (int i = 1; i < n; i++) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return kRuneError;
    r = (r << 6) | (b & 0x3F);
  }
  // E0 80 80 gives 0, below its min of 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80
  // gives 0x110000, above the last rune.
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return kRuneError;
  *width = static_cast<size_t>(n);
  return r;
}

void AppendRune(std::string* out, uint32_t r) {
  // Replaced before the length is chosen, so the output is valid UTF-8 for whatever value comes
  // in.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  if (r < 0x80) {
    out->push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (r >> 6)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (r >> 12)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (r >> 18)));
    out->push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    size_t w;
    uint32_t r = DecodeRune(s, &w);
    if (r == kRuneError && w == 1 && s.substr(0, 3) != "\xEF\xBF\xBD") return false;
    s.remove_prefix(w);
  }
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    if (static_cast<unsigned char>(s[0]) < 0x80) {  // ASCII, most text: no decoding needed
      n++;
      s.remove_prefix(1);
      continue;
    }
    size_t w;
    DecodeRune(s, &w);
    // A truncated sequence counts byte by byte: E2 9C without its third byte adds 2.
    s.remove_prefix(w);
    n++;
  }
  return n;
}

bool IsPrint(uint32_t r) {
  if (r < 0x20 || (r >= 0x7F && r < 0xA0)) return false;
  if (r < 0x7F) return true;
  struct Range {
    uint32_t lo, hi;
  };
  // Separators other than the ASCII space, format characters, surrogates, private use and
  // non-characters.
  static constexpr Range kNotPrint[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},    {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},    {0x08E2, 0x08E2},   {0x1680, 0x1680},
      {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},   {0x205F, 0x2064},
      {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},   {0xFDD0, 0xFDEF},
      {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
      {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& range : kNotPrint) {
    if (r >= range.lo && r <= range.hi) return false;
  }
  // The mask drops the lowest bit and the plane, so 0x1FFFE and 0x1FFFF both give 0xFFFE.
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+xxFFFE and U+xxFFFF
  return r <= 0x10FFFF;
}

bool IsSpace(uint32_t r) {
  return r == ' ' || (r >= '\t' && r <= '\r') || r == 0x85 || r == 0xA0 || r == 0x1680 ||
         (r >= 0x2000 && r <= 0x200A) || r == 0x2028 || r == 0x2029 || r == 0x202F || r == 0x205F ||
         r == 0x3000;
}

// The result is a view into the caller's bytes, so it is valid only as long as they are.
std::string_view TrimSpace(std::string_view s) {
  size_t w = 0;
  while (!s.empty() && IsSpace(DecodeRune(s, &w))) s.remove_prefix(w);
  while (!s.empty()) {
    size_t start = s.size() - 1;  // back up to the first byte of the last rune
    // Steps back over three continuation bytes at most, as a rune has no more than four bytes.
    while (start > 0 && s.size() - start < 4 &&
           (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
      --start;
    }
    const uint32_t r = DecodeRune(s.substr(start), &w);
    // The rune must end where the text ends. For a space followed by a stray 80, start lands on
    // the space with width 1, short of the end, so trimming stops and both bytes stay.
    if (start + w != s.size() || !IsSpace(r)) break;
    s.remove_suffix(w);
  }
  return s;
}

std::string LowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerASCII(c);
  return out;
}

bool EqualFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  }
  return true;
}

void AppendHex(std::string* out, uint32_t v, int digits) {
  static const char kHex[] = "0123456789abcdef";
  // Goes from the highest digit down: two digits use shifts 4 and 0, so 0x9B is written as 9, then
  // b.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out->push_back(kHex[(v >> shift) & 0xF]);
}

namespace {

void AppendEscapedRune(std::string* out, uint32_t r, char quote) {
  // Tested before IsPrint, since the quote and the backslash are printable and would pass
  // unescaped. Only the quote in use is escaped: an apostrophe stays bare inside double quotes.
  if (r == static_cast<uint32_t>(quote) || r == '\\') {
    out->push_back('\\');
    out->push_back(static_cast<char>(r));
    return;
  }
  if (IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      *out += "\\a";
      return;
    case '\b':
      *out += "\\b";
      return;
    case '\f':
      *out += "\\f";
      return;
    case '\n':
      *out += "\\n";
      return;
    case '\r':
      *out += "\\r";
      return;
    case '\t':
      *out += "\\t";
      return;
    case '\v':
      *out += "\\v";
      return;
  }
  if (r < ' ' || r == 0x7F) {
    *out += "\\x";
    AppendHex(out, r, 2);
  } else if (r < 0x10000) {
    *out += "\\u";
    AppendHex(out, r, 4);
  } else {
    *out += "\\U";
    AppendHex(out, r, 8);
  }
}

}  // namespace

std::string GoQuote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    size_t w;
    uint32_t r = DecodeRune(s, &w);
    if (r == kRuneError && w == 1) {
      if (s.substr(0, 3) == "\xEF\xBF\xBD") {
        out += "\xEF\xBF\xBD";
        s.remove_prefix(3);
        continue;
      }
      out += "\\x";
      // Writes the byte itself, not the rune it decoded to, so different invalid bytes stay
      // distinguishable.
      AppendHex(&out, static_cast<unsigned char>(s[0]), 2);
      s.remove_prefix(1);
      continue;
    }
    AppendEscapedRune(&out, r, '"');
    s.remove_prefix(w);
  }
  out += '"';
  return out;
}

std::string GoQuoteRune(uint32_t r) {
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = kRuneError;
  std::string out = "'";
  AppendEscapedRune(&out, r, '\'');
  out += '\'';
  return out;
}

}  // namespace base
