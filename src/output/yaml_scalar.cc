/*
 * Picks the form in which a string can be written as a YAML scalar and still read back as the same
 * string, and builds the quoted and base64 texts. ChooseYAMLStyle() makes the decision: invalid
 * UTF-8 becomes binary, text that YAMLResolvesAsNonString() would take for another type is
 * double-quoted, and the rest goes by the flags Analyze() collects. The type check tries
 * timestamp, integer, float and base-60 parsers in turn, and each accepts only when the whole text
 * fits. No state is kept between calls.
 */
#include "output/yaml_scalar.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.h"

namespace output {
namespace {

// Printable for the writer: tab and the line breaks other than \n are not, nor NEL, BOM or the
// non-characters U+FFFE/U+FFFF; every other non-control rune is.
bool IsPrintable(uint32_t r) {
  // U+2028 and U+2029 lie inside 0xA0..0xD7FF and so pass; ChooseYAMLStyle() and
  // YAMLDoubleQuoted() both deal with them before this test is asked.
  return r == '\n' || (r >= 0x20 && r <= 0x7E) || (r >= 0xA0 && r <= 0xD7FF) ||
         (r >= 0xE000 && r <= 0xFFFD && r != 0xFEFF) || (r >= 0x10000 && r <= 0x10FFFF);
}

bool IsBreak(uint32_t r) { return r == '\n' || r == '\r' || r == 0x85 || r == 0x2028 || r == 0x2029; }
bool IsBlank(uint32_t r) { return r == ' ' || r == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (s == w) return true;
  }
  return false;
}

// Reads 1 or 2 digits at |*pos|.
bool ShortNumber(std::string_view s, size_t* pos, int* out) {
  // Works on a copy of the position, so a failure leaves |*pos| and |*out| unchanged.
  size_t p = *pos;
  if (p >= s.size() || !IsDigit(s[p])) return false;
  int n = s[p++] - '0';
  if (p < s.size() && IsDigit(s[p])) n = n * 10 + (s[p++] - '0');
  *pos = p;
  *out = n;
  return true;
}

// Reads exactly |count| digits at |*pos|.
bool FixedNumber(std::string_view s, size_t* pos, size_t count, int* out) {
  if (*pos + count > s.size()) return false;
  int n = 0;
  for (size_t i = 0; i < count; i++) {
    char c = s[*pos + i];
    if (!IsDigit(c)) return false;
    n = n * 10 + (c - '0');
  }
  *pos += count;
  *out = n;
  return true;
}

bool Expect(std::string_view s, size_t* pos, char c) {
  if (*pos >= s.size() || s[*pos] != c) return false;
  ++*pos;
  return true;
}

// |month| must be 1 to 12, as it indexes the table; IsTimestamp() tests that earlier in the same
// condition.
int DaysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 2024 and 2000 get 29 days; 1900 divides by 100 but not by 400 and falls through to 28.
  if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
  return kDays[month - 1];
}

// h:m:s with an optional fraction, 1 or 2 digits each.
bool ParseClock(std::string_view s, size_t* pos) {
  int h, m, sec;
  if (!ShortNumber(s, pos, &h) || !Expect(s, pos, ':') || !ShortNumber(s, pos, &m) ||
      !Expect(s, pos, ':') || !ShortNumber(s, pos, &sec)) {
    return false;
  }
  if (h >= 24 || m >= 60 || sec >= 60) return false;
  // A separator is consumed only with a digit after it. In "1:2:3." the dot stays unread, and the
  // caller's end-of-text test then refuses the timestamp.
  if (*pos + 1 < s.size() && (s[*pos] == '.' || s[*pos] == ',') && IsDigit(s[*pos + 1])) {
    *pos += 1;
    while (*pos < s.size() && IsDigit(s[*pos])) ++*pos;
  }
  return true;
}

// Z, or +hh:mm / -hh:mm.
bool ParseZone(std::string_view s, size_t* pos) {
  if (Expect(s, pos, 'Z')) return true;
  if (*pos >= s.size() || (s[*pos] != '+' && s[*pos] != '-')) return false;
  ++*pos;
  int h, m;
  // Both limits are inclusive, unlike those of the clock: +24:00 is a zone, but 24:00:00 is not a
  // time.
  return FixedNumber(s, pos, 2, &h) && Expect(s, pos, ':') && FixedNumber(s, pos, 2, &m) && h <= 24 &&
         m <= 60;
}

// YYYY-M-D, optionally followed by [Tt]h:m:s[.frac]zone or " h:m:s[.frac]".
bool IsTimestamp(std::string_view s) {
  size_t pos = 0;
  int year, month, day;
  // The year takes exactly four digits, so "20010-01-02" fails on the fifth, where '-' is
  // expected.
  if (!FixedNumber(s, &pos, 4, &year) || !Expect(s, &pos, '-') || !ShortNumber(s, &pos, &month) ||
      !Expect(s, &pos, '-') || !ShortNumber(s, &pos, &day)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(month, year)) return false;
  if (pos == s.size()) return true;
  char sep = s[pos++];
  // After T a zone is required; after a space none is allowed.
  if (sep == 'T' || sep == 't') return ParseClock(s, &pos) && ParseZone(s, &pos) && pos == s.size();
  if (sep == ' ') return ParseClock(s, &pos) && pos == s.size();
  return false;
}

// Integer syntax with an optional sign and a 0x/0o/0b prefix or a leading-0 octal, within 64
// bits (signed, or unsigned without a sign).
bool IsInteger(std::string_view s) {
  char sign = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    sign = s[0];
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  unsigned base = 10;
  if (s[0] == '0') {
    // A prefix counts only with something after it. "0x" is therefore read as octal and fails on
    // the 'x', while a lone "0" leaves no digits and gives 0. Setting bit 0x20 makes the letter
    // lower case.
    char p = s.size() >= 3 ? static_cast<char>(s[1] | 0x20) : 0;
    base = p == 'x' ? 16 : p == 'b' ? 2 : 8;
    s.remove_prefix(p == 'x' || p == 'o' || p == 'b' ? 2 : 1);
  }
  uint64_t n = 0;
  for (char c : s) {
    unsigned d;
    if (IsDigit(c)) {
      d = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      d = (c | 0x20) - 'a' + 10;
    } else {
      return false;
    }
    // "08" stops here as bad octal, yet YAMLResolvesAsNonString() still accepts it through
    // IsFloat().
    if (d >= base) return false;
    // Tests for overflow before multiplying: for 18446744073709551616 the last digit is 6, the
    // limit is 1844674407370955160, and n is already one above it.
    if (n > (UINT64_MAX - d) / base) return false;
    n = n * base + d;
  }
  // The negative range reaches one further: -0x8000000000000000 fits, +0x8000000000000000 does
  // not.
  if (sign == '-') return n <= (uint64_t{1} << 63);
  if (sign == '+') return n < (uint64_t{1} << 63);
  return true;
}

size_t SkipDigits(std::string_view s, size_t pos) {
  while (pos < s.size() && IsDigit(s[pos])) pos++;
  return pos;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? within double range.
bool IsFloat(const std::string& s) {
  size_t pos = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (pos < s.size() && s[pos] == '.') {
    const size_t end = SkipDigits(s, pos + 1);
    // A leading dot needs a digit after it, so "-." is no float; after leading digits the fraction
    // may be empty, as in "1.".
    if (end == pos + 1) return false;
    pos = end;
  } else {
    const size_t end = SkipDigits(s, pos);
    if (end == pos) return false;
    pos = end;
    if (pos < s.size() && s[pos] == '.') pos = SkipDigits(s, pos + 1);
  }
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    pos++;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) pos++;
    const size_t end = SkipDigits(s, pos);
    if (end == pos) return false;
    pos = end;
  }
  // Overflow makes strtod return infinity, so "-1e400" is not a float, while "1e-400" underflows
  // and still counts as one. The syntax was checked first because strtod also takes words such as
  // "inf".
  return pos == s.size() && !std::isinf(std::strtod(s.c_str(), nullptr));
}

// Sexagesimal numbers: [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
bool IsBase60(std::string_view s) {
  auto digit_or_underscore = [&](size_t pos) { return pos < s.size() && (IsDigit(s[pos]) || s[pos] == '_'); };
  size_t pos = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (pos >= s.size() || !IsDigit(s[pos])) return false;
  // The first digit is already checked, so the scan steps past it before testing.
  while (digit_or_underscore(++pos)) {
  }
  int groups = 0;
  while (pos < s.size() && s[pos] == ':') {
    const size_t start = ++pos;
    pos = SkipDigits(s, start);
    const size_t n = pos - start;
    // "1:60" fails because '6' is above '5', and "1:234" because the group has three digits; "1:5"
    // passes with its single digit.
    if (n == 0 || n > 2 || (n == 2 && s[start] > '5')) return false;
    groups++;
  }
  if (groups == 0) return false;
  if (pos < s.size() && s[pos] == '.') {
    while (digit_or_underscore(++pos)) {
    }
  }
  return pos == s.size();
}

// What the text says about where each form can be used.
struct Analysis {
  bool plain = true;
  bool single = true;
  bool block = true;
};

// Walks the text rune by rune, collecting facts about it, then clears the forms those facts rule
// out. |s| must be valid UTF-8, which ChooseYAMLStyle() checks first.
Analysis Analyze(std::string_view s) {
  bool block_indicators = false, leading_space = false, leading_break = false, trailing_space = false,
       trailing_break = false, break_space = false, space_break = false, special = false, tab = false,
       line_breaks = false;
  if (s.substr(0, 3) == "---" || s.substr(0, 3) == "...") block_indicators = true;
  bool preceded_by_whitespace = true, previous_space = false, previous_break = false;
  size_t i = 0;
  while (i < s.size()) {
    size_t w;
    const uint32_t r = base::DecodeRune(s.substr(i), &w);
    const bool first = i == 0, last = i + w == s.size();
    uint32_t next = 0;
    if (!last) {
      size_t nw;
      next = base::DecodeRune(s.substr(i + w), &nw);
    }
    // The end of the text counts as whitespace, so a trailing colon as in "a:" rules out the plain
    // form just as "a: b" does.
    const bool followed_by_whitespace = last || IsBlank(next) || IsBreak(next);
    if (first) {
      switch (r) {
        case '#': case ',': case '[': case ']': case '{': case '}': case '&': case '*': case '!':
        case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
          block_indicators = true;
          break;
        case '?': case ':': case '-':
          if (followed_by_whitespace) block_indicators = true;
          // These start a plain scalar unless whitespace follows: "-x" may stay plain, "- x" may
          // not.
          break;
      }
    } else if ((r == ':' && followed_by_whitespace) || (r == '#' && preceded_by_whitespace)) {
      block_indicators = true;
    }
    // Tabs are kept apart from other unprintable runes because they leave the block form
    // available.
    if (r == '\t') {
      tab = true;
    } else if (!IsPrintable(r)) {
      special = true;
    }
    if (IsBreak(r)) line_breaks = true;
    if (r == ' ') {
      if (first) leading_space = true;
      if (last) trailing_space = true;
      if (previous_break) break_space = true;
      previous_space = true;
      previous_break = false;
    } else if (IsBreak(r)) {
      if (first) leading_break = true;
      if (last) trailing_break = true;
      if (previous_space) space_break = true;
      previous_break = true;
      previous_space = false;
    } else {
      previous_space = previous_break = false;
    }
    preceded_by_whitespace = IsBlank(r) || IsBreak(r);
    i += w;
  }
  Analysis a;
  // The tests from here on only clear flags, so a form stays usable only if none of them objects.
  if (leading_space || leading_break || trailing_space || trailing_break || line_breaks || block_indicators) {
    a.plain = false;
  }
  if (trailing_space) a.block = false;
  if (break_space || tab) a.plain = a.single = false;
  // A space before a line break, as in "a \nb", leaves only double quotes, as does a rune that
  // must be escaped.
  if (space_break || special) a.plain = a.single = a.block = false;
  return a;
}

}  // namespace

bool YAMLResolvesAsNonString(std::string_view s) {
  // The empty string has to be caught here, because s[0] is read next.
  if (IsOneOf(s, {"", "~", "null", "Null", "NULL", "true", "True", "TRUE", "false", "False", "FALSE",
                  "y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON",
                  "off", "Off", "OFF", ".inf", ".Inf", ".INF", "+.inf", "+.Inf", "+.INF", "-.inf",
                  "-.Inf", "-.INF", ".nan", ".NaN", ".NAN"})) {
    return true;
  }
  const char c = s[0];
  // Underscores are not removed after a leading dot, so ".5_0" remains a string.
  if (c == '.') return IsFloat(std::string(s));
  if (!IsDigit(c) && c != '+' && c != '-') return false;
  // Timestamps are tested on the text as written, before underscores are dropped for the number
  // tests.
  if (IsTimestamp(s)) return true;
  std::string plain;
  for (char ch : s) {
    if (ch != '_') plain.push_back(ch);
  }
  // "-0b1_0" is tested as "-0b10". IsBase60() gets the original text since it handles underscores
  // itself.
  return IsInteger(plain) || IsFloat(plain) || IsBase60(s);
}

bool HasYAMLLineBreak(std::string_view s) {
  // The byte sequences are NEL, U+2028 and U+2029 in UTF-8; in valid text they cannot match in the
  // middle of another character.
  return s.find_first_of("\n\r") != std::string_view::npos || s.find("\xC2\x85") != std::string_view::npos ||
         s.find("\xE2\x80\xA8") != std::string_view::npos || s.find("\xE2\x80\xA9") != std::string_view::npos;
}

YAMLStyle ChooseYAMLStyle(std::string_view s, bool is_key) {
  if (!base::ValidUTF8(s)) return YAMLStyle::kBinary;
  // This also handles the empty string, which makes s[0] below valid.
  if (YAMLResolvesAsNonString(s)) return YAMLStyle::kDoubleQuoted;
  // Separators and a leading break would not survive any other form.
  if (s[0] == '\n' || s.find("\xE2\x80\xA8") != std::string_view::npos ||
      s.find("\xE2\x80\xA9") != std::string_view::npos) {
    return YAMLStyle::kDoubleQuoted;
  }
  const Analysis a = Analyze(s);
  if (s.find('\n') != std::string_view::npos) {
    // A key is never written as a literal block; with a newline in it, it is double-quoted.
    return a.block && !is_key ? YAMLStyle::kLiteral : YAMLStyle::kDoubleQuoted;
  }
  if (a.plain) return YAMLStyle::kPlain;
  // "- x" ends here: its indicator clears only the plain form. "a\tb" goes on to double quotes, as
  // a tab clears single too.
  if (a.single) return YAMLStyle::kSingleQuoted;
  return YAMLStyle::kDoubleQuoted;
}

std::string YAMLSingleQuoted(std::string_view s) {
  std::string out = "'";
  for (char c : s) {
    // A doubled quote is the only escape in this form: "it's" becomes 'it''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string YAMLDoubleQuoted(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  while (!s.empty()) {
    size_t w;
    const uint32_t r = base::DecodeRune(s, &w);
    switch (r) {
      case 0: out += "\\0"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case 0x1B: out += "\\e"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x85: out += "\\N"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        if (IsPrintable(r)) {
          out.append(s.substr(0, w));
        } else {
          const int digits = r <= 0xFF ? 2 : r <= 0xFFFF ? 4 : 8;
          out += digits == 2 ? "\\x" : digits == 4 ? "\\u" : "\\U";
          for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
        }
    }
    s.remove_prefix(w);
  }
  return out + "\"";
}

std::string Base64(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Without the unsigned casts, bytes from 0x80 up could be sign-extended and overwrite the bits
    // of their neighbours.
    uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (i < bytes.size()) {
    // One or two bytes remain, placed at the top of the group with zeros below. "f" gives
    // 0x660000, hence "Zg==".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace output
