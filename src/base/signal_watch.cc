/*
 * Routes stop signals to a context through process-wide globals, since a signal handler takes no
 * user data. The constructor saves the old dispositions in g_old, index for index with
 * kStopSignals, and the destructor puts them back.
 */
#include "base/signal_watch.h"

#include <signal.h>

#include <atomic>
#include <iterator>

namespace base {
namespace {

// The signals that ask a process to stop, and what they did before the watch.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old[std::size(kStopSignals)];

std::atomic<const Context*> g_ctx{nullptr};
std::atomic<bool> g_fired{false};

void OnSignal(int) {
  g_fired.store(true);
  if (const Context* ctx = g_ctx.load()) ctx->Cancel();
}

}  // namespace

SignalWatch::SignalWatch(const Context& ctx) : ctx_(ctx) {
  g_fired.store(false);
  // Set before the handlers are installed, so that the first signal already finds its context.
  g_ctx.store(&ctx_);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, &g_old[i]);
}

SignalWatch::~SignalWatch() {
  // Handlers go first, then the pointer they read.
  for (size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &g_old[i], nullptr);
  g_ctx.store(nullptr);
}

bool SignalWatch::Fired() const { return g_fired.load(); }

}  // namespace base
