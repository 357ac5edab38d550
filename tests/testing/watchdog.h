// Catching a hang without timing what should be quick: a bound far above the expected time.
#pragma once

#include <chrono>
#include <functional>

namespace testing_support {

// Runs |fn| on a thread of its own and waits for it at most |bound|, which must lie far above the
// time |fn| needs on a loaded machine. Returns true when |fn| returned within it. When it did not,
// calls |on_late| (for example to cancel |fn|'s context) before waiting for |fn| to return: |fn|
// is always joined.
bool FinishesWithin(std::chrono::milliseconds bound, const std::function<void()>& fn,
                    const std::function<void()>& on_late = {});

}  // namespace testing_support
