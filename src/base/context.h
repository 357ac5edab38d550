// Context: cancellation and deadline for one command's work, with a wake-up fd so that blocking
// waits (poll on sockets, timers) end at once when it is cancelled.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"

namespace base {

// "context canceled": the error of a cancelled context.
const Error& ErrCanceled();
// "context deadline exceeded": the error of a context whose deadline passed.
const Error& ErrDeadlineExceeded();

// A cheap handle; copies share state. A child made by WithCancel/WithTimeout is done when its
// parent is. Cancel() is async-signal-safe (an atomic store and a write to an eventfd).
class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // The background context: never cancelled, no deadline.
  Context() = default;

  Context WithCancel() const;
  // A child whose deadline is |d| from now; a |d| beyond what the clock can count means no
  // deadline in practice, never one in the past.
  Context WithTimeout(Clock::duration d) const;
  Context WithDeadline(Clock::time_point t) const;

  // Cancels this context and its children. No effect on the background context.
  void Cancel() const;

  // True when this context or an ancestor was cancelled (deadline not counted).
  bool Cancelled() const;
  // True when cancelled or past the deadline.
  bool Done() const { return static_cast<bool>(Err()); }
  // ErrCanceled, ErrDeadlineExceeded, or no error.
  Error Err() const;

  // The earliest deadline of this context and its ancestors.
  std::optional<Clock::time_point> Deadline() const;

  // File descriptors that become readable when this context or an ancestor is cancelled.
  std::vector<int> WakeFds() const;

  // Milliseconds until the deadline (0 when past, at most INT_MAX), or -1 when there is none;
  // capped at |cap_ms| when that is not negative.
  int PollTimeoutMs(int cap_ms = -1) const;

  // Waits until |d| has passed (however long: it saturates rather than wraps) or the context is
  // done. Returns Err() when it ended early.
  Error Sleep(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  std::shared_ptr<State> state_;
};

}  // namespace base
