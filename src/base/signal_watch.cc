#include "base/signal_watch.h"

#include <signal.h>

#include <atomic>

namespace base {
namespace {

std::atomic<const Context*> g_ctx{nullptr};
std::atomic<bool> g_fired{false};
struct sigaction g_old_int, g_old_term;

void OnSignal(int) {
  g_fired.store(true);
  if (const Context* ctx = g_ctx.load()) ctx->Cancel();
}

}  // namespace

SignalWatch::SignalWatch(const Context& ctx) : ctx_(ctx) {
  g_fired.store(false);
  g_ctx.store(&ctx_);
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &g_old_int);
  sigaction(SIGTERM, &sa, &g_old_term);
}

SignalWatch::~SignalWatch() {
  sigaction(SIGINT, &g_old_int, nullptr);
  sigaction(SIGTERM, &g_old_term, nullptr);
  g_ctx.store(nullptr);
}

bool SignalWatch::Fired() const { return g_fired.load(); }

}  // namespace base
