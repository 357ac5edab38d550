/*
 * Turns flag text into integers and booleans. ParseInt64 strips one sign, lets ParseMagnitude find
 * the base and build an unsigned value, then checks that value against the signed range. The
 * helpers report a status instead of an error, so that the message can quote the whole input, sign
 * included.
 */
#include "cli/strconv.h"

#include <limits>
#include <string>

#include "base/utf8.h"

namespace cli {
namespace {

base::Error SyntaxError(std::string_view fn, std::string_view s) {
  return base::errorf("strconv." + std::string(fn) + ": parsing " + base::GoQuote(s) +
                      ": invalid syntax");
}

base::Error RangeError(std::string_view s) {
  return base::errorf("strconv.ParseInt: parsing " + base::GoQuote(s) + ": value out of range");
}

// Underscores are only allowed between digits, or between a base prefix and a digit.
bool UnderscoreOK(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  bool hex = false;
  // A prefix counts as a digit, which is why "0x_1F" passes while "_1" does not.
  if (s.size() >= 2 && s[0] == '0' &&
      (base::LowerASCII(s[1]) == 'b' || base::LowerASCII(s[1]) == 'o' ||
       base::LowerASCII(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = base::LowerASCII(s[1]) == 'x';
  }
  for (; i < s.size(); i++) {
    char c = s[i];
    if ((c >= '0' && c <= '9') ||
        (hex && base::LowerASCII(c) >= 'a' && base::LowerASCII(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

enum class UintStatus { kOK, kSyntax, kRange };

// The unsigned magnitude with base detection. Overflow is reported as soon as it happens, so it
// wins over a bad character further on.
UintStatus ParseMagnitude(std::string_view s, uint64_t* out) {
  if (s.empty()) return UintStatus::kSyntax;
  std::string_view digits = s;
  unsigned base = 10;
  // A prefix needs something after it: "0x" falls through to octal, where x is refused. A lone "0"
  // leaves no digits and yields 0.
  if (s[0] == '0') {
    if (s.size() >= 3 && base::LowerASCII(s[1]) == 'b') {
      base = 2, digits = s.substr(2);
    } else if (s.size() >= 3 && base::LowerASCII(s[1]) == 'o') {
      base = 8, digits = s.substr(2);
    } else if (s.size() >= 3 && base::LowerASCII(s[1]) == 'x') {
      base = 16, digits = s.substr(2);
    } else {
      base = 8, digits = s.substr(1);
    }
  }
  const uint64_t max = std::numeric_limits<uint64_t>::max();
  // The smallest n whose product with base no longer fits. For base 10 it is 1844674407370955162,
  // since ten times that is 18446744073709551620, above the maximum of 18446744073709551615.
  const uint64_t cutoff = max / base + 1;
  uint64_t n = 0;
  bool underscores = false;
  for (char c : digits) {
    unsigned d;
    if (c == '_') {
      underscores = true;
      continue;
    } else if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base::HexDigitValue(c) >= 0) {
      d = base::HexDigitValue(c);
    } else {
      return UintStatus::kSyntax;
    }
    if (d >= base) return UintStatus::kSyntax;
    if (n >= cutoff) return UintStatus::kRange;
    n *= base;
    uint64_t n1 = n + d;
    // The product fits, but adding the digit may still wrap: 18446744073709551610 + 6 becomes 0,
    // which is less than n.
    if (n1 < n) return UintStatus::kRange;
    n = n1;
  }
  // Checked on s, not digits, because the rule depends on the prefix. Coming last, it loses to an
  // overflow.
  if (underscores && !UnderscoreOK(s)) return UintStatus::kSyntax;
  *out = n;
  return UintStatus::kOK;
}

}  // namespace

base::Result<int64_t> ParseInt64(std::string_view s) {
  if (s.empty()) return SyntaxError("ParseInt", s);
  std::string_view mag = s;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    mag = s.substr(1);
  }
  uint64_t un = 0;
  switch (ParseMagnitude(mag, &un)) {
    case UintStatus::kSyntax:
      return SyntaxError("ParseInt", s);
    case UintStatus::kRange:
      return RangeError(s);
    case UintStatus::kOK:
      break;
  }
  // 2^63 is one too many for a positive number but is exactly the magnitude of INT64_MIN, hence
  // the two different comparisons.
  const uint64_t cutoff = uint64_t{1} << 63;
  if (!neg && un >= cutoff) return RangeError(s);
  if (neg && un > cutoff) return RangeError(s);
  // Negating while unsigned avoids signed overflow: for 2^63, 0 - un is 2^63 again, which converts
  // to INT64_MIN.
  if (neg) return static_cast<int64_t>(0 - un);
  return static_cast<int64_t>(un);
}

base::Result<bool> ParseBool(std::string_view s) {
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return SyntaxError("ParseBool", s);
}

}  // namespace cli
