/*
 * Keeps each context as a node that points to its parent; cancellation and deadlines are found by
 * walking up that chain, so nothing is pushed down to children. Cancel sets the node's flag and
 * makes its eventfd readable. Sleep polls the eventfds of the whole chain and asks Err again after
 * each wake-up.
 */
#include "base/context.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>

namespace base {
namespace {

// |d| from now, or the end of time when that lies beyond what the clock can count: a wait
// that long must stay long, not wrap into the past.
Context::Clock::time_point FromNow(Context::Clock::duration d) {
  const auto now = Context::Clock::now();
  // Compares with the room left before the clock's maximum, because computing now + d first could
  // overflow.
  if (d > Context::Clock::time_point::max() - now) return Context::Clock::time_point::max();
  return now + d;
}

}  // namespace

struct Context::State {
  // Owning the parent keeps its flag and eventfd alive for as long as a child may check or poll
  // them.
  std::shared_ptr<State> parent;
  std::optional<Clock::time_point> deadline;
  std::atomic<bool> cancelled{false};
  int efd = -1;
  ~State() {
    if (efd >= 0) close(efd);
  }
};

const Error& ErrCanceled() {
  static const Error e = Error::New("context canceled");
  return e;
}

const Error& ErrDeadlineExceeded() {
  static const Error e = Error::New("context deadline exceeded");
  return e;
}

Context Context::WithCancel() const {
  auto s = std::make_shared<State>();
  s->parent = state_;
  s->efd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return Context(std::move(s));
}

Context Context::WithDeadline(Clock::time_point t) const {
  Context c = WithCancel();
  c.state_->deadline = t;
  return c;
}

Context Context::WithTimeout(Clock::duration d) const { return WithDeadline(FromNow(d)); }

void Context::Cancel() const {
  if (!state_) return;
  // The flag is set before the eventfd is written, so a waiter woken by the write finds it set.
  state_->cancelled.store(true);
  if (state_->efd >= 0) {
    uint64_t one = 1;
    // No method here reads the counter back, so the eventfd stays readable and later waits end at
    // once too.
    ssize_t n = write(state_->efd, &one, sizeof one);
    (void)n;
  }
}

bool Context::Cancelled() const {
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->cancelled.load()) return true;
  }
  return false;
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::optional<Clock::time_point> best;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->deadline && (!best || *s->deadline < *best)) best = s->deadline;
  }
  return best;
}

Error Context::Err() const {
  // Cancellation is reported even when the deadline has passed as well.
  if (Cancelled()) return ErrCanceled();
  auto d = Deadline();
  if (d && Clock::now() >= *d) return ErrDeadlineExceeded();
  return Error();
}

std::vector<int> Context::WakeFds() const {
  std::vector<int> fds;
  for (const State* s = state_.get(); s; s = s->parent.get()) {
    if (s->efd >= 0) fds.push_back(s->efd);
  }
  return fds;
}

int Context::PollTimeoutMs(int cap_ms) const {
  auto d = Deadline();
  if (!d) return cap_ms;
  // Rounds up: with 0.4 ms left this gives 1, where truncation would give 0 and make Sleep spin
  // until the deadline.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*d - Clock::now()).count();
  if (left < 0) left = 0;
  if (cap_ms >= 0 && left > cap_ms) left = cap_ms;
  return static_cast<int>(std::min<int64_t>(left, INT_MAX));
}

Error Context::Sleep(Clock::duration d) const {
  const auto until = FromNow(d);
  std::vector<pollfd> pfds;
  for (int fd : WakeFds()) pfds.push_back(pollfd{fd, POLLIN, 0});
  for (;;) {
    if (Error e = Err()) return e;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return Error();
    // The cap of 1 << 30 ms, about 12 days, makes the cast to int fit; a longer sleep just goes
    // round the loop again.
    int ms = PollTimeoutMs(static_cast<int>(std::min<long long>(left, 1 << 30)));
    int rc = poll(pfds.data(), pfds.size(), ms);
    if (rc < 0 && errno != EINTR) return Error::New("poll failed");
  }
}

}  // namespace base
