#include "base/context.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>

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

namespace {
base::Context* g_signal_ctx;
void OnAlarm(int) { g_signal_ctx->Cancel(); }
}  // namespace

TEST(Context, CancelFromSignalHandler) {
  base::Context ctx = base::Context().WithCancel();
  g_signal_ctx = &ctx;
  struct sigaction sa {};
  sa.sa_handler = OnAlarm;
  sigaction(SIGALRM, &sa, nullptr);
  itimerval it{};
  it.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &it, nullptr);
  EXPECT_TRUE(ctx.Sleep(60s).is(base::ErrCanceled()));
  signal(SIGALRM, SIG_DFL);
}
