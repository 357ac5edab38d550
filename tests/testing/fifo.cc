#include "testing/fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <future>
#include <thread>

namespace testing_support {

bool FinishesWithoutWaitingOn(const std::string& fifo, const std::function<void()>& fn,
                              std::chrono::seconds limit) {
  std::promise<void> done;
  std::thread worker([&] {
    fn();
    done.set_value();
  });
  const bool finished = done.get_future().wait_for(limit) == std::future_status::ready;
  if (!finished) {
    // Opened read-write and closed again, the FIFO has had a reader and a writer: an open waiting
    // for either goes on, a read then sees the end and a write fails (EPIPE, with SIGPIPE
    // ignored from here on so that the failing test reports instead of ending the program).
    ::signal(SIGPIPE, SIG_IGN);
    const int both_ends = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (both_ends >= 0) ::close(both_ends);
  }
  worker.join();
  return finished;
}

}  // namespace testing_support
