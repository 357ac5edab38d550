/*
 * Builds one shared clock on first use, which is thread-safe.
 */
#include "base/clock.h"

namespace base {

const Clock& SystemClock() {
  static const RealClock clock;
  return clock;
}

}  // namespace base
