/*
 * Raises each stop signal twice under a watch, then checks the cancellation and the restored
 * disposition.
 */
#include "base/signal_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

using namespace std::chrono_literals;

TEST(SignalWatch, SignalsCancelTheContextUntilTheWatchEnds) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    base::Context ctx = base::Context().WithCancel();
    {
      base::SignalWatch watch(ctx);
      raise(sig);
      raise(sig);  // a second signal is absorbed
      EXPECT_TRUE(watch.Fired());
      // The context is already cancelled, so Sleep must report that instead of waiting out ten
      // seconds.
      EXPECT_TRUE(ctx.Sleep(10s).is(base::ErrCanceled()));
    }
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "disposition restored for " << sig;
  }
}
