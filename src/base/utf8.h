// UTF-8 decoding and the quoting of texts the way the program shows them (%q).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline constexpr uint32_t kRuneError = 0xFFFD;

// Decodes the rune at the start of |s|. Returns the rune and sets |width| to the bytes it used.
// Invalid or truncated sequences, surrogates and overlong forms give kRuneError with width 1
// (width 0 for an empty input).
uint32_t DecodeRune(std::string_view s, size_t* width);

// Appends the UTF-8 encoding of |r| (kRuneError for surrogates and values above U+10FFFF).
void AppendRune(std::string* out, uint32_t r);

// True when |s| is valid UTF-8.
bool ValidUTF8(std::string_view s);

// Number of runes in |s|, an invalid byte counting as one.
size_t RuneCount(std::string_view s);

// True for runes the program prints as they are: letters, marks, numbers, punctuation, symbols
// and the ASCII space. Control, format, separator, surrogate, private-use and non-characters
// are not printable.
bool IsPrint(uint32_t r);

// True for white space: ASCII white space, U+0085, U+00A0 and the Unicode space separators, line
// and paragraph separators included.
bool IsSpace(uint32_t r);

// |s| without its leading and trailing white space (IsSpace).
std::string_view TrimSpace(std::string_view s);

// |c| with an ASCII capital letter made small; every other byte as it is, whatever the locale.
inline char LowerASCII(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of the hexadecimal digit |c| (0-9, a-f, A-F), or -1 when |c| is none.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether |c| is an ASCII decimal digit, whatever the locale.
inline bool IsDigitASCII(uint32_t c) { return c >= '0' && c <= '9'; }

// Appends |v|'s lowest |digits| hexadecimal digits to |out|, in small letters.
void AppendHex(std::string* out, uint32_t v, int digits);

// |s| with its ASCII capital letters made small (LowerASCII of each byte).
std::string LowerASCII(std::string_view s);

// True when |a| and |b| are equal after lower-casing ASCII letters (header names, words, digests).
bool EqualFoldASCII(std::string_view a, std::string_view b);

// The text in double quotes with backslash escapes, as %q shows it: \" and \\, \a \b \f \n \r
// \t \v, \xHH for invalid bytes and other bytes below 0x80, \uHHHH and \UHHHHHHHH for other
// non-printable runes.
std::string GoQuote(std::string_view s);

// One character in single quotes, as %q shows a single byte or rune: 'z', '\n', '\x00'.
std::string GoQuoteRune(uint32_t r);

}  // namespace base
