/*
 * Both writers drop the sign, have ShortestDigits turn the magnitude into digits and a decimal
 * point position, and then choose PlainForm or ExponentForm by size. Non-finite values must not
 * reach ShortestDigits, so YAMLFloatText answers them first, while JSONFloatText relies on its
 * caller.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace base {

ShortestDecimal ShortestDigits(double d) {
  ShortestDecimal out;
  if (d == 0) {
    out.digits = "0";
    out.point = 1;
    return out;
  }
  // Scientific form gives the shortest round-trip digits as "d.ddde±x".
  char buf[64];
  // At most 17 significant digits come out, so the text fits in the buffer and res.ec is not
  // checked.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view text(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  // The exponent counts from after the first digit and point from before it, hence the + 1: 1500
  // is "1.5e+03", giving "15" and point 4.
  out.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  return out;
}

namespace {

// "d.ddd" followed by "e", the exponent's sign and at least |min_exp_digits| digits.
std::string ExponentForm(const ShortestDecimal& s, int min_exp_digits) {
  std::string out(1, s.digits[0]);
  if (s.digits.size() > 1) {
    out += '.';
    out.append(s.digits, 1);
  }
  int exp = s.point - 1;
  out += 'e';
  out += exp < 0 ? '-' : '+';
  std::string digits = std::to_string(std::abs(exp));
  if (static_cast<int>(digits.size()) < min_exp_digits)
    digits.insert(0, min_exp_digits - digits.size(), '0');
  return out + digits;
}

std::string PlainForm(const ShortestDecimal& s) {
  const int n = static_cast<int>(s.digits.size());
  // 0.00015 has digits "15" and point -3, so three zeros go in between.
  if (s.point <= 0) return "0." + std::string(-s.point, '0') + s.digits;
  if (s.point >= n) return s.digits + std::string(s.point - n, '0');
  return s.digits.substr(0, s.point) + "." + s.digits.substr(s.point);
}

}  // namespace

std::string JSONFloatText(double d) {
  std::string sign = std::signbit(d) ? "-" : "";
  double abs = std::fabs(d);
  ShortestDecimal s = ShortestDigits(abs);
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) return sign + ExponentForm(s, 1);
  return sign + PlainForm(s);
}

std::string YAMLFloatText(double d) {
  if (std::isnan(d)) return ".nan";
  if (std::isinf(d)) return d > 0 ? ".inf" : "-.inf";
  std::string sign = std::signbit(d) ? "-" : "";
  ShortestDecimal s = ShortestDigits(std::fabs(d));
  int exp = s.point - 1;
  // 1000000 has point 7 and exp 6, giving "1e+06"; 999999 has exp 5 and stays plain.
  if (d != 0 && (exp < -4 || exp >= 6)) return sign + ExponentForm(s, 2);
  return sign + PlainForm(s);
}

}  // namespace base
