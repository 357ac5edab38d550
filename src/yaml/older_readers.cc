/*
 * Decides whether a plain text would be taken for a boolean word, a timestamp or a base-60 number
 * by readers following the YAML 1.1 rules. The timestamp check is a small hand-written parser:
 * helpers share a position, each consumes its piece and moves the position forward, and the text
 * matches only if the last piece ends exactly at its end. Nothing is converted or kept; the sole
 * result is yes or no.
 */
#include "yaml/older_readers.h"

#include <cstddef>
#include <initializer_list>

#include "base/calendar.h"
#include "base/utf8.h"

namespace yaml {
namespace {

// The comparison is exact, so a mixed spelling such as "yEs" does not match.
bool IsOneOf(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words) {
    if (s == w) return true;
  }
  return false;
}

// Reads 1 or 2 digits at |*pos|.
bool ShortNumber(std::string_view s, size_t* pos, int* out) {
  size_t p = *pos;
  // On failure neither the position nor the output changes. From "123" it takes 12 and leaves the
  // 3, which the caller then rejects because it expects a separator or the end.
  if (p >= s.size() || !base::IsDigitASCII(s[p])) return false;
  int n = s[p++] - '0';
  if (p < s.size() && base::IsDigitASCII(s[p])) n = n * 10 + (s[p++] - '0');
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
    if (!base::IsDigitASCII(c)) return false;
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

// h:m:s with an optional fraction, 1 or 2 digits each.
bool ParseClock(std::string_view s, size_t* pos) {
  int h, m, sec;
  if (!ShortNumber(s, pos, &h) || !Expect(s, pos, ':') || !ShortNumber(s, pos, &m) ||
      !Expect(s, pos, ':') || !ShortNumber(s, pos, &sec)) {
    return false;
  }
  // The digit readers let through values up to 99, so ranges are checked here; 23:59:59 is the
  // last time accepted.
  if (h >= 24 || m >= 60 || sec >= 60) return false;
  // A point or comma is consumed only when a digit follows. In "21:59:43." the point stays unread,
  // and the caller's end-of-text test then refuses the whole text.
  if (*pos + 1 < s.size() && (s[*pos] == '.' || s[*pos] == ',') &&
      base::IsDigitASCII(s[*pos + 1])) {
    *pos += 1;
    while (*pos < s.size() && base::IsDigitASCII(s[*pos])) ++*pos;
  }
  return true;
}

// Z, or +hh:mm / -hh:mm.
bool ParseZone(std::string_view s, size_t* pos) {
  if (Expect(s, pos, 'Z')) return true;
  if (*pos >= s.size() || (s[*pos] != '+' && s[*pos] != '-')) return false;
  ++*pos;
  int h, m;
  return FixedNumber(s, pos, 2, &h) && Expect(s, pos, ':') && FixedNumber(s, pos, 2, &m) &&
         h <= 24 && m <= 60;
}

// YYYY-M-D, optionally followed by [Tt]h:m:s[.frac]zone or " h:m:s[.frac]".
bool IsTimestamp(std::string_view s) {
  size_t pos = 0;
  int year, month, day;
  if (!FixedNumber(s, &pos, 4, &year) || !Expect(s, &pos, '-') || !ShortNumber(s, &pos, &month) ||
      !Expect(s, &pos, '-') || !ShortNumber(s, &pos, &day)) {
    return false;
  }
  // Digits in the right shape are not enough: "2001-02-30" is not a real date, so it is no
  // timestamp.
  if (!base::IsValidDate(year, month, day)) return false;
  if (pos == s.size()) return true;
  char sep = s[pos++];
  if (sep == 'T' || sep == 't') return ParseClock(s, &pos) && ParseZone(s, &pos) && pos == s.size();
  // No zone is read after the space form, so "2001-12-14 21:59:43Z" has a Z left over and does not
  // match.
  if (sep == ' ') return ParseClock(s, &pos) && pos == s.size();
  return false;
}

size_t SkipDigits(std::string_view s, size_t pos) {
  while (pos < s.size() && base::IsDigitASCII(s[pos])) pos++;
  return pos;
}

// Sexagesimal numbers: [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?
bool IsBase60(std::string_view s) {
  auto digit_or_underscore = [&](size_t pos) {
    return pos < s.size() && (base::IsDigitASCII(s[pos]) || s[pos] == '_');
  };
  size_t pos = (!s.empty() && (s[0] == '+' || s[0] == '-')) ? 1 : 0;
  if (pos >= s.size() || !base::IsDigitASCII(s[pos])) return false;
  // The pre-increment steps over the digit already checked and leaves pos on the first character
  // that is neither digit nor underscore. For "-1_0:30.5" that is the colon at index 4.
  while (digit_or_underscore(++pos)) {
  }
  int groups = 0;
  while (pos < s.size() && s[pos] == ':') {
    const size_t start = ++pos;
    pos = SkipDigits(s, start);
    const size_t n = pos - start;
    // Each group is one or two digits below 60: "1:5" and "1:59" pass, while "1:60", "1:" and
    // "1:005" do not.
    if (n == 0 || n > 2 || (n == 2 && s[start] > '5')) return false;
    groups++;
  }
  // Without a colon this is an ordinary number or word, which is not this function's concern.
  if (groups == 0) return false;
  if (pos < s.size() && s[pos] == '.') {
    while (digit_or_underscore(++pos)) {
    }
  }
  return pos == s.size();
}

}  // namespace

bool OlderReadersResolveAsNonString(std::string_view text) {
  return IsOneOf(text, {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO", "on", "On", "ON",
                        "off", "Off", "OFF"}) ||
         IsTimestamp(text) || IsBase60(text);
}

}  // namespace yaml
