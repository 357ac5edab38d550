// Fuzz target: any bytes in the upgrade-notice state file are read without a crash, the version
// read back is trimmed and single-line, and writing it back then reading gives the same state.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/rfc3339.h"
#include "cmd/upgrade_notice.h"

namespace {

std::string TempPath(const char* name) {
  return "/tmp/nudge_state_fuzz." + std::to_string(getpid()) + "." + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in = TempPath("in"), out = TempPath("out");
  FILE* f = std::fopen(in.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  const cmd::NudgeState state = cmd::readNudgeState(in);
  const std::string& v = state.latest_version;
  if (v.find('\n') != std::string::npos) std::abort();
  if (!v.empty() && (v.front() == ' ' || v.back() == ' ' || v.back() == '\r')) std::abort();

  const auto t = *base::ParseRFC3339("2026-01-02T03:04:05Z");
  if (cmd::writeNudgeState(out, t, v)) return 0;
  const cmd::NudgeState back = cmd::readNudgeState(out);
  if (!back.last_checked || *back.last_checked != t || back.latest_version != v) std::abort();
  return 0;
}
