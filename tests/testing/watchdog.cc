/*
 * Runs a function on its own thread and reports whether it met a time bound.
 */
#include "testing/watchdog.h"

#include <future>

namespace testing_support {

bool FinishesWithin(std::chrono::milliseconds bound, const std::function<void()>& fn,
                    const std::function<void()>& on_late) {
  std::future<void> done = std::async(std::launch::async, fn);
  const bool in_time = done.wait_for(bound) == std::future_status::ready;
  if (!in_time && on_late) on_late();
  // Blocks until |fn| returns, and rethrows what it threw.
  done.get();
  return in_time;
}

}  // namespace testing_support
