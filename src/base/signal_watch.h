// Turns SIGINT, SIGTERM and SIGHUP into the cancellation of a Context for as long as the watch
// lives.
#pragma once

#include "base/context.h"

namespace base {

// While alive, SIGINT, SIGTERM and SIGHUP (a closed terminal) do not end the process: each
// cancels |ctx| (later signals are absorbed). The destructor restores the previous dispositions.
// One watch at a time per process.
class SignalWatch {
 public:
  explicit SignalWatch(const Context& ctx);
  ~SignalWatch();
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // True when a signal arrived while the watch was in place.
  bool Fired() const;

 private:
  Context ctx_;
};

}  // namespace base
