// FIFOs in the place of files, to show that code which must not wait on them does not.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace testing_support {

// Runs |fn|, which must not wait on the FIFO at |fifo|, on a thread of its own. True when it
// returns within |limit| (far longer than it takes). Otherwise the FIFO gets a reader and a writer,
// so that an open or read waiting on it ends, the thread is joined and the result is false.
bool FinishesWithoutWaitingOn(const std::string& fifo, const std::function<void()>& fn,
                              std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace testing_support
