/*
 * Exercises cancellation, deadlines and very long waits against the real steady clock. The sleeps
 * ask for a minute or more and are cut short by a second thread, a signal handler or a 10 ms
 * deadline, so a lost wake-up shows as a hang or a wrong result.
 */
#include "base/context.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

#include <climits>
#include <thread>

using namespace std::chrono_literals;

TEST(Context, BackgroundIsNeverDone) {
  base::Context bg;
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Deadline());
  EXPECT_TRUE(bg.WakeFds().empty());
  bg.Cancel();
  EXPECT_FALSE(bg.Done());
}

TEST(Context, CancelFromAnotherThreadWakesSleep) {
  base::Context ctx = base::Context().WithCancel();
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    ctx.Cancel();
  });
  // Only the wake-up can end this sleep within the test's time limit.
  base::Error err = ctx.Sleep(1h);
  // The thread's lambda holds ctx by reference, so it must finish before ctx goes out of scope.
  t.join();
  EXPECT_TRUE(err.is(base::ErrCanceled()));
}

TEST(Context, ChildSeesParentCancelAndOwnDeadline) {
  base::Context parent = base::Context().WithCancel();
  base::Context child = parent.WithTimeout(1h);
  EXPECT_FALSE(child.Done());
  parent.Cancel();
  EXPECT_EQ(child.Err().message(), "context canceled");

  base::Context short_lived = base::Context().WithTimeout(10ms);
  EXPECT_TRUE(short_lived.Sleep(1h).is(base::ErrDeadlineExceeded()));
  EXPECT_EQ(short_lived.Err().message(), "context deadline exceeded");
}

// A wait too long for the clock to count stays a long wait: it never wraps into the past.
TEST(Context, WaitsBeyondTheClocksRangeStayInTheFuture) {
  using Clock = base::Context::Clock;
  for (Clock::duration d : {Clock::duration::max(), Clock::duration::max() / 2,
                            Clock::duration(std::chrono::hours(24 * 365 * 200))}) {
    const base::Context ctx = base::Context().WithTimeout(d);
    EXPECT_FALSE(ctx.Done()) << d.count();
    ASSERT_TRUE(ctx.Deadline()) << d.count();
    EXPECT_GT(*ctx.Deadline(), Clock::now()) << d.count();
    // Even the 200-year wait is about 6.3e12 ms, far above INT_MAX, so the result has to saturate.
    EXPECT_EQ(ctx.PollTimeoutMs(), INT_MAX) << d.count();
    EXPECT_EQ(ctx.PollTimeoutMs(250), 250) << d.count();
  }
  base::Context ctx = base::Context().WithCancel();
  std::thread t([&] {
    std::this_thread::sleep_for(50ms);
    ctx.Cancel();
  });
  // Only the cancellation ends this sleep.
  base::Error err = ctx.Sleep(Clock::duration::max());
  t.join();
  EXPECT_TRUE(err.is(base::ErrCanceled()));
}

namespace {
// A signal handler gets no user argument, so the context reaches it through this global.
base::Context* g_signal_ctx;
void OnAlarm(int) { g_signal_ctx->Cancel(); }
}  // namespace

TEST(Context, CancelFromSignalHandler) {
  base::Context ctx = base::Context().WithCancel();
  // Set before the handler is installed, since the handler dereferences it unchecked.
  g_signal_ctx = &ctx;
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  itimerval it{};
  it.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &it, nullptr);
  // The signal may interrupt poll or land just before it; the flag and the readable eventfd cover
  // both cases.
  EXPECT_TRUE(ctx.Sleep(60s).is(base::ErrCanceled()));
  signal(SIGALRM, SIG_DFL);
}
