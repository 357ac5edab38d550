// Small helpers shared by the benchmarks: memory figures from /proc, a wall clock and the
// payloads the benchmark consoles serve.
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

// One 64 KiB block of log lines, as a log stream repeats it.
inline std::string LogBlock() {
  std::string block;
  for (int i = 0; block.size() < 64 * 1024; ++i) {
    block += "2026-12-16T01:02:03.456789Z INFO request served path=/api/v1/items/" +
             std::to_string(i) + " status=200 bytes=5120 duration=1.2ms\n";
  }
  block.resize(64 * 1024);
  return block;
}

// A JSON array of |n| domains as the console sends them, each with a small spec and status.
inline std::string DomainListJSON(int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) {
    if (i > 0) out += ',';
    const std::string id = std::to_string(i);
    out +=
        R"({"id":"d)" + id + R"(","name":"app-)" + id + R"(","namespace":"team-)" +
        std::to_string(i % 50) + R"(","image":"registry.example/app:1.)" + id +
        R"(","hostname":"app.example","replicas":2,"phase":"Running","url":"https://app-)" + id +
        R"(.example","owner":"ann","createdAt":"2026-12-01T10:00:00Z","spec":{"image":"registry.example/app:1","replicas":2,"ports":[{"containerPort":8080}],"env":{"MODE":"prod"}},"status":{"phase":"Running","readyReplicas":2}})";
  }
  return out + "]";
}

// Seconds since |start|.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
