// Text forms of numbers shared by the JSON and YAML writers.
#pragma once

#include <string>

namespace base {

// The shortest decimal digits that read back as |d| (finite, non-negative), with the decimal
// point position: d == 0.<digits> * 10^point. Zero gives digits "0" and point 1.
struct ShortestDecimal {
  std::string digits;
  int point = 0;
};
ShortestDecimal ShortestDigits(double d);

// JSON form of a finite double: plain decimal for 1e-6 <= |d| < 1e21 (and zero), exponent form
// otherwise ("1e+21", "1e-7"); negative zero is "-0".
std::string JSONFloatText(double d);

// YAML form of a double: exponent form when the decimal exponent is below -4 or at least 6, with
// at least two exponent digits ("1e+06", "1e-05"); ".nan", ".inf", "-.inf" for the non-finite.
std::string YAMLFloatText(double d);

}  // namespace base
