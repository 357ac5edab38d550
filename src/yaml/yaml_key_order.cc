#include "yaml/yaml_key_order.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/utf8.h"

namespace yaml {
namespace {

using Kind = base::Value::Kind;

int KindRank(Kind k) {
  switch (k) {
    case Kind::kBool:
      return 0;
    case Kind::kInt:
      return 1;
    case Kind::kUint:
      return 2;
    case Kind::kFloat:
      return 3;
    case Kind::kNull:
      return 4;
    case Kind::kString:
      return 5;
    case Kind::kList:
      return 6;
    case Kind::kMap:
      return 7;
  }
  return 8;
}

bool NumericValue(const base::Value& v, double* out) {
  switch (v.kind()) {
    case Kind::kBool:
      *out = v.as_bool() ? 1 : 0;
      return true;
    case Kind::kInt:
      *out = static_cast<double>(v.as_int());
      return true;
    case Kind::kUint:
      *out = static_cast<double>(v.as_uint());
      return true;
    case Kind::kFloat:
      *out = v.as_float();
      return true;
    default:
      return false;
  }
}

// Two numbers of the same kind that compare equal as doubles.
bool SameKindLess(const base::Value& a, const base::Value& b) {
  switch (a.kind()) {
    case Kind::kBool:
      return !a.as_bool() && b.as_bool();
    case Kind::kInt:
      return a.as_int() < b.as_int();
    case Kind::kUint:
      return a.as_uint() < b.as_uint();
    case Kind::kFloat:
      return a.as_float() < b.as_float();
    default:
      return false;
  }
}

// ASCII letters, and every non-ASCII rune that is not a space: close enough for the keys a
// manifest holds.
bool IsLetter(uint32_t r) {
  if (r < 0x80) return (r | 0x20) >= 'a' && (r | 0x20) <= 'z';
  return !(r == 0x85 || r == 0xA0 || r == 0x1680 || (r >= 0x2000 && r <= 0x200A) || r == 0x2028 ||
           r == 0x2029 || r == 0x202F || r == 0x205F || r == 0x3000);
}

std::vector<uint32_t> Runes(std::string_view s) {
  std::vector<uint32_t> out;
  out.reserve(s.size());
  while (!s.empty()) {
    size_t w;
    out.push_back(base::DecodeRune(s, &w));
    s.remove_prefix(w);
  }
  return out;
}

bool StringLess(std::string_view as, std::string_view bs) {
  const std::vector<uint32_t> a = Runes(as), b = Runes(bs);
  bool digits = false;  // the last equal rune was a digit
  for (size_t i = 0; i < a.size() && i < b.size(); i++) {
    if (a[i] == b[i]) {
      digits = base::IsDigitASCII(a[i]);
      continue;
    }
    const bool al = IsLetter(a[i]), bl = IsLetter(b[i]);
    if (al && bl) return a[i] < b[i];
    if (al || bl) return digits ? al : bl;
    // Digit runs compare by value. A run of zeros that continues an earlier non-zero digit
    // counts as non-zero, so that leading zeros inside a number still matter.
    uint64_t an = 0, bn = 0;  // wraps for absurdly long runs, which is harmless for ordering
    if (a[i] == '0' || b[i] == '0') {
      for (size_t j = i; j-- > 0 && base::IsDigitASCII(a[j]);) {
        if (a[j] != '0') {
          an = bn = 1;
          break;
        }
      }
    }
    size_t ai = i, bi = i;
    for (; ai < a.size() && base::IsDigitASCII(a[ai]); ai++) an = an * 10 + (a[ai] - '0');
    for (; bi < b.size() && base::IsDigitASCII(b[bi]); bi++) bn = bn * 10 + (b[bi] - '0');
    if (an != bn) return an < bn;
    if (ai != bi) return ai < bi;
    return a[i] < b[i];
  }
  return a.size() < b.size();
}

}  // namespace

bool YAMLKeyLess(const base::Value& a, const base::Value& b) {
  double af, bf;
  if (NumericValue(a, &af) && NumericValue(b, &bf)) {
    // NaN sorts before every number so that the order stays consistent.
    if (std::isnan(af) || std::isnan(bf)) {
      if (std::isnan(af) != std::isnan(bf)) return std::isnan(af);
    } else if (af != bf) {
      return af < bf;
    }
    if (a.kind() != b.kind()) return KindRank(a.kind()) < KindRank(b.kind());
    return SameKindLess(a, b);
  }
  if (!a.is_string() || !b.is_string()) return KindRank(a.kind()) < KindRank(b.kind());
  return StringLess(a.as_string(), b.as_string());
}

}  // namespace yaml
