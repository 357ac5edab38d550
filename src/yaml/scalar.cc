/*
 * Turns the text of a scalar into a typed value, from its tag, its style and the plain-scalar
 * rules. ResolveNonString is the core: it tries the fixed words, then an integer, then a float,
 * and gives nothing when the text is just a string. ResolvePlainScalar adds the string fallback,
 * ResolveScalar applies tags on top of it, and PlainReadsAsNonString asks the same core whether a
 * text would change type if written without quotes. Sharing that core keeps reading and the
 * quoting test in agreement.
 */
#include "yaml/scalar.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "base/utf8.h"
#include "yaml/base64.h"
#include "yaml/older_readers.h"

namespace yaml {
namespace {

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";

// The fixed words of the plain-scalar table (null, bool, infinities, NaN).
std::optional<base::Value> LookupWord(std::string_view s) {
  // Empty text counts as null, and ResolveNonString depends on this when it looks at the first
  // character.
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return base::Value();
  if (s == "true" || s == "True" || s == "TRUE") return base::Value::Bool(true);
  if (s == "false" || s == "False" || s == "FALSE") return base::Value::Bool(false);
  if (s == ".nan" || s == ".NaN" || s == ".NAN") {
    return base::Value::Float(std::numeric_limits<double>::quiet_NaN());
  }
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (std::string_view inf : {".inf", ".Inf", ".INF"}) {
    // The length test allows exactly one sign and guarantees that s[0] exists. NaN above takes no
    // sign, so "+.nan" stays a string.
    if (s == inf || (s.size() == inf.size() + 1 && s[0] == '+' && s.substr(1) == inf)) {
      return base::Value::Float(kInf);
    }
    if (s.size() == inf.size() + 1 && s[0] == '-' && s.substr(1) == inf) {
      return base::Value::Float(-kInf);
    }
  }
  return std::nullopt;
}

// An integer with optional sign and 0x/0o/0b or leading-0 octal prefix: int64 when it fits,
// else uint64 when unsigned and it fits; nothing otherwise.
std::optional<base::Value> ParseInteger(std::string_view s) {
  bool neg = false, has_sign = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    has_sign = true;
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() >= 2 && s[0] == '0') {
    // Setting this bit lowers an ASCII letter, so 0X, 0O and 0B work as well; digits already have
    // it set and are unchanged.
    char p = static_cast<char>(s[1] | 0x20);
    if (p == 'x') base = 16;
    if (p == 'o') base = 8;
    if (p == 'b') base = 2;
    if (base != 10) {
      s.remove_prefix(2);
    } else {
      // "010" is therefore 8. A lone "0" is too short to enter this branch and is read as decimal.
      base = 8;  // a leading zero means octal
      s.remove_prefix(1);
    }
  }
  if (s.empty()) return std::nullopt;
  uint64_t mag = 0;
  for (char c : s) {
    const int d = base::HexDigitValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    // Tests for overflow before multiplying, since a wrapped result could not be recognised
    // afterwards. With mag 1844674407370955161 in base 10, a next digit of 5 just reaches the
    // uint64 maximum, while 6 is refused.
    if (mag > (std::numeric_limits<uint64_t>::max() - d) / base) return std::nullopt;
    mag = mag * base + d;
  }
  constexpr uint64_t kMaxInt = std::numeric_limits<int64_t>::max();
  if (neg) {
    if (mag > kMaxInt + 1) return std::nullopt;
    // The magnitude 2^63 has no positive int64 counterpart to negate, so the minimum is returned
    // directly.
    return base::Value::Int(mag == kMaxInt + 1 ? std::numeric_limits<int64_t>::min()
                                               : -static_cast<int64_t>(mag));
  }
  if (mag <= kMaxInt) return base::Value::Int(static_cast<int64_t>(mag));
  // Only unsigned text may become a uint64. "+9223372036854775808" gives nothing here and is then
  // read as a float by ResolveNonString.
  if (has_sign) return std::nullopt;
  return base::Value::Uint(mag);
}

// ^[-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?$
bool LooksLikeFloat(std::string_view s) {
  size_t i = 0, n = s.size();
  auto digits = [&] {
    size_t start = i;
    while (i < n && base::IsDigitASCII(s[i])) ++i;
    return i - start;
  };
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  if (i < n && s[i] == '.') {
    ++i;
    // A leading point needs a digit after it, so "." and ".e5" are refused, while "1." is accepted
    // below.
    if (digits() == 0) return false;
  } else {
    if (digits() == 0) return false;
    if (i < n && s[i] == '.') {
      ++i;
      digits();
    }
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == n;
}

// A float in the LooksLikeFloat form; nothing when it overflows a double.
std::optional<base::Value> ParseFloat(const std::string& s) {
  // The form is checked first because strtod by itself also accepts hexadecimal floats, "inf",
  // "nan" and leading spaces, and stops quietly at trailing text.
  if (!LooksLikeFloat(s)) return std::nullopt;
  // strtod sets errno only on failure, so an old value must be cleared. ERANGE can also mean
  // underflow; testing for infinity as well refuses "1e999" but lets a tiny number through as
  // strtod returns it.
  errno = 0;
  double d = std::strtod(s.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(d)) return std::nullopt;
  return base::Value::Float(d);
}

// The value of a plain, untagged |text| when the plain rules make it something other than a
// string; nothing when it stays the string written.
std::optional<base::Value> ResolveNonString(std::string_view text) {
  if (auto word = LookupWord(text)) return word;
  char first = text[0];  // not empty: "" is a null word
  if (first == '.') return ParseFloat(std::string(text));
  if (base::IsDigitASCII(first) || first == '+' || first == '-') {
    std::string plain;
    // Underscores are dropped from a copy, so "1_000" reads as 1000, while a text that proves not
    // to be a number keeps them in its string. Texts starting with a point skip this step, so
    // ".5_0" stays a string.
    for (char c : text) {
      if (c != '_') plain += c;
    }
    // Integer goes before float because LooksLikeFloat accepts bare digits too. An integer beyond
    // uint64, such as 18446744073709551616, falls through and becomes a float.
    if (auto i = ParseInteger(plain)) return i;
    return ParseFloat(plain);
  }
  return std::nullopt;
}

std::string ShortTag(std::string_view tag) {
  if (tag.starts_with(kTagPrefix)) return "!!" + std::string(tag.substr(kTagPrefix.size()));
  return std::string(tag);
}

base::Error CannotRead(std::string_view text, std::string_view tag) {
  return base::errorf("cannot read " + base::GoQuote(text) + " as " + ShortTag(tag));
}

}  // namespace

bool IsBinaryTag(std::string_view tag) { return tag == "tag:yaml.org,2002:binary"; }
bool IsMergeTag(std::string_view tag) { return tag == "tag:yaml.org,2002:merge"; }

base::Value ResolvePlainScalar(std::string_view text) {
  if (auto v = ResolveNonString(text)) return std::move(*v);
  return base::Value::String(std::string(text));
}

bool PlainReadsAsNonString(std::string_view text) {
  // The second test catches words like "yes", which are strings here but booleans under the older
  // rules.
  return ResolveNonString(text).has_value() || OlderReadersResolveAsNonString(text);
}

base::Result<base::Value> ResolveScalar(std::string_view tag, std::string_view text,
                                        ScalarStyle style) {
  if (tag == "?") return ResolvePlainScalar(text);
  if (!tag.starts_with(kTagPrefix)) {  // "!" or a tag of someone else's schema
    // "!" forces a string whatever the style. With an unknown tag such as "!foo", plain 12 becomes
    // an integer and quoted "12" stays text.
    if (tag != "!" && style == ScalarStyle::kPlain) return ResolvePlainScalar(text);
    return base::Value::String(std::string(text));
  }
  std::string_view name = tag.substr(kTagPrefix.size());
  if (name == "str" || name == "timestamp" || name == "merge") {
    return base::Value::String(std::string(text));
  }
  if (name == "null") return base::Value();
  if (name == "binary") {
    auto bytes = DecodeBase64(text);
    if (!bytes) return base::errorf("!!binary value is not valid base64");
    return base::Value::String(std::move(*bytes));
  }
  // The style is not consulted, so !!int on a quoted "12" gives the integer 12.
  base::Value v = ResolvePlainScalar(text);
  using K = base::Value::Kind;
  if (name == "int" && (v.kind() == K::kInt || v.kind() == K::kUint)) return v;
  if (name == "bool" && v.kind() == K::kBool) return v;
  // Integers are widened, so !!float 3 gives 3.0; above 2^53 the conversion may round.
  if (name == "float") {
    if (v.kind() == K::kFloat) return v;
    if (v.kind() == K::kInt) return base::Value::Float(static_cast<double>(v.as_int()));
    if (v.kind() == K::kUint) return base::Value::Float(static_cast<double>(v.as_uint()));
  }
  // Reaching this point with one of these names means the text did not resolve to the wanted kind;
  // a scalar can never satisfy map or seq.
  if (name == "int" || name == "bool" || name == "float" || name == "map" || name == "seq") {
    return CannotRead(text, tag);
  }
  // Another tag of the standard namespace that this program gives no meaning: as if untagged.
  if (style == ScalarStyle::kPlain) return v;
  return base::Value::String(std::string(text));
}

}  // namespace yaml
