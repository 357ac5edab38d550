// The progress line drawn on a terminal while a download runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/io.h"

namespace cmd {

// Redraws one line ("\r12.0 MiB / 40.0 MiB  3.1 MiB/s") on |tty| as bytes arrive, at most every
// 200 ms, and erases it in Finish. With a null |tty| it draws nothing. Drawing errors are
// ignored: the line is a courtesy. One thread.
class DownloadProgress {
 public:
  using Clock = std::chrono::steady_clock;

  // |total| is the expected size in bytes, or 0 when unknown.
  DownloadProgress(base::Writer* tty, int64_t total);
  // Counts |n| more bytes and redraws when due.
  void Add(size_t n);
  // Erases the line when one was drawn. Safe to call more than once.
  void Finish();

 private:
  base::Writer* tty_;
  int64_t total_;
  int64_t done_ = 0;
  Clock::time_point start_;
  Clock::time_point last_draw_{};
  bool drawn_ = false;
};

// "512 B", "12.0 KiB", "3.4 MiB", "1.2 GiB".
std::string HumanBytes(double bytes);

}  // namespace cmd
