#include "cmd/idle_watchdog.h"

namespace cmd {

IdleWatchdog::IdleWatchdog(base::Context ctx, Clock::duration limit)
    : ctx_(std::move(ctx)), limit_(limit), last_(Clock::now()) {
  thread_ = std::thread([this] { Watch(); });
}

IdleWatchdog::~IdleWatchdog() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void IdleWatchdog::Touch() {
  std::lock_guard<std::mutex> lock(mu_);
  last_ = Clock::now();
}

void IdleWatchdog::Watch() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    const Clock::time_point due = last_ + limit_;
    if (Clock::now() >= due) {
      fired_.store(true);
      ctx_.Cancel();  // wakes the transfer's poll through the context's fd
      return;
    }
    // Touch does not notify: a chunk per wake-up would be wasted work. The loop re-reads last_.
    cv_.wait_until(lock, due);
  }
}

}  // namespace cmd
