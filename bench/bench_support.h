// Small helpers shared by the benchmarks: memory figures from /proc and a wall clock.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in MiB ("VmHWM" = peak resident set, "VmRSS" = current).
inline double ProcStatusMiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stod(line.substr(field.size() + 1)) / 1024.0;
  }
  return 0;
}

// Seconds since |start|.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
