// The wall clock as a seam: code that reasons about ages or deadlines takes a Clock so that tests
// can set the time.
#pragma once

#include <chrono>

namespace base {

class Clock {
 public:
  // Microseconds of the system clock in 64 bits: every RFC 3339 year (0001-9999) fits, and so
  // does the difference of any two such times. (Nanoseconds would end in 2262.)
  using TimePoint = std::chrono::sys_time<std::chrono::microseconds>;
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The system clock.
class RealClock : public Clock {
 public:
  TimePoint Now() const override {
    return std::chrono::floor<TimePoint::duration>(std::chrono::system_clock::now());
  }
};

// The process-wide real clock.
const Clock& SystemClock();

// A clock that tests set and move by hand.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint t) : now_(t) {}
  TimePoint Now() const override { return now_; }
  void Set(TimePoint t) { now_ = t; }
  void Advance(std::chrono::nanoseconds d) {
    now_ += std::chrono::duration_cast<TimePoint::duration>(d);
  }

 private:
  TimePoint now_;
};

}  // namespace base
