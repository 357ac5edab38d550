// Abandons a transfer that stops making progress.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/context.h"

namespace cmd {

// While alive, cancels |ctx| once |limit| passes without a call to Touch (counted from
// construction). Runs one helper thread, stopped and joined by the destructor. Touch and Fired
// may be called from any thread.
class IdleWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  IdleWatchdog(base::Context ctx, Clock::duration limit);
  ~IdleWatchdog();
  IdleWatchdog(const IdleWatchdog&) = delete;
  IdleWatchdog& operator=(const IdleWatchdog&) = delete;

  // Records progress: the idle time starts again.
  void Touch();
  // True when the limit passed and the context was cancelled.
  bool Fired() const { return fired_.load(); }

 private:
  void Watch();

  base::Context ctx_;
  const Clock::duration limit_;
  std::mutex mu_;
  std::condition_variable cv_;
  Clock::time_point last_;
  bool stop_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace cmd
