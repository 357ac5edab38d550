// Generated container logs: the same domain and time always give the same lines.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "devconsole/store.h"

namespace devconsole {

// The containers every domain has; the first is the default.
inline constexpr std::string_view kContainers[] = {"domain", "sidecar"};

// What a log request asks for.
struct LogQuery {
  int64_t tail = 100;  // at most this many history lines (capped at kMaxTail)
  std::optional<std::chrono::seconds> since;  // only lines this recent
  std::string container = "domain";
  bool previous = false;  // the crashed instance before the current one
  bool follow = false;    // keep streaming new lines
};

inline constexpr int64_t kMaxTail = 10000;

// Reads tail, since, container, previous and follow from query parameters. Fails with a
// message for a tail that is not a non-negative integer, a since that is no duration (see
// ParseDuration), an unknown container, or a boolean other than "true"/"false"/"1"/"0".
std::optional<std::string> ParseLogQuery(const std::multimap<std::string, std::string>& params,
                                         LogQuery* out);

// "30s", "5m", "1h", "1h30m", "250ms" as whole seconds (fractions round up); nothing for other
// text or a negative or absurdly long duration.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// The lines already written by |src|'s container as of |now|, selected by |q| (since, then tail),
// each ending in "\n". For previous, the end of the crashed instance and its crash trace.
// |next| receives the index of the first line that a follow should continue with.
std::string HistoryLines(const LogSource& src, const LogQuery& q, base::Clock::TimePoint now,
                         int64_t* next);

// Line |index| of |src|'s |container|, stamped |at|: "2026-12-16T10:00:00Z [domain] GET /healthz
// 200 (1ms)\n".
std::string LogLine(const LogSource& src, std::string_view container, int64_t index,
                    base::Clock::TimePoint at);

}  // namespace devconsole
