#include "cmd/upgrade_progress.h"

#include <cstdio>

namespace cmd {
namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

std::string HumanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "KiB", "MiB", "GiB", "TiB"};
  int unit = 0;
  while (bytes >= 1024 && unit < 4) {
    bytes /= 1024;
    ++unit;
  }
  char buf[32];
  if (unit == 0) {
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f %s", bytes, kUnits[unit]);
  }
  return buf;
}

DownloadProgress::DownloadProgress(base::Writer* tty, int64_t total)
    : tty_(tty), total_(total), start_(Clock::now()) {}

void DownloadProgress::Add(size_t n) {
  done_ += static_cast<int64_t>(n);
  if (tty_ == nullptr) return;
  const Clock::time_point now = Clock::now();
  if (drawn_ && now - last_draw_ < kRedrawEvery) return;
  last_draw_ = now;
  drawn_ = true;
  std::string line = "\r" + HumanBytes(static_cast<double>(done_));
  if (total_ > 0) line += " / " + HumanBytes(static_cast<double>(total_));
  const double seconds = std::chrono::duration<double>(now - start_).count();
  if (seconds > 0) line += "  " + HumanBytes(static_cast<double>(done_) / seconds) + "/s";
  line += "\x1b[K";  // clear what a longer earlier line left behind
  // A courtesy line: failing to draw it does not fail the download.
  (void)tty_->Write(line);
}

void DownloadProgress::Finish() {
  if (!drawn_) return;
  drawn_ = false;
  (void)tty_->Write("\r\x1b[K");  // a courtesy, like the line it clears
}

}  // namespace cmd
