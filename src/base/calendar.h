// The Gregorian calendar rule that every date check shares.
#pragma once

namespace base {

// True when |month| is 1 to 12 and |day| is a day of that month in |year|: February has 29 days
// in leap years (years divisible by 4, except centuries not divisible by 400), 28 otherwise.
constexpr bool IsValidDate(int year, int month, int day) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= (month == 2 && leap ? 29 : kDays[month - 1]);
}

}  // namespace base
