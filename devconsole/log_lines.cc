/*
 * Computes log text from a domain's name, image and start time and stores none of it. Line i of a
 * container is stamped i steps after the start and its message depends only on the source, the
 * container and i, so a request for a given moment comes down to a range of indexes. ParseLogQuery
 * reads the request, HistoryLines renders the range through LogLine, and the index it hands back
 * tells a follower where to go on. The crashed instance takes its own path through PreviousLines.
 */
#include "devconsole/log_lines.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

#include "base/rfc3339.h"

namespace devconsole {
namespace {

using Time = base::Clock::TimePoint;
using std::chrono::seconds;

// One line every five seconds of a container's life: enough to make tail and since meaningful.
constexpr seconds kStep{5};
// Lines the crashed previous instance wrote before its trace.
constexpr int64_t kPreviousLines = 50;

struct Request {
  const char* line;
  int status;
};
constexpr Request kRequests[] = {
    {"GET /", 200},           {"GET /healthz", 200},   {"GET /static/app.css", 200},
    {"POST /api/items", 201}, {"GET /api/items", 200}, {"GET /missing", 404}};

constexpr const char* kCrashTrace[] = {
    "fatal: unhandled error: connection to database refused",
    "    at connectDatabase (/app/db:88)",
    "    at main (/app/main:12)",
    "process exited with code 1",
};

std::string Message(const LogSource& src, std::string_view container, int64_t index) {
  if (container == "sidecar") {
    if (index == 0) return "sidecar started for " + src.name;
    return "synced configuration (revision " + std::to_string(index) + ")";
  }
  if (index == 0) return "Starting " + src.name + " (image " + src.image + ")";
  if (index == 1) return "Listening on :8080";
  // Lines from index 2 on cycle through the requests, with a duration of 1 to 23 ms. Index 7 takes
  // entry 5 and 49 % 23 + 1 = 4, which reads "GET /missing 404 (4ms)".
  const Request& r = kRequests[(index - 2) % std::size(kRequests)];
  return std::string(r.line) + " " + std::to_string(r.status) + " (" +
         std::to_string(1 + index * 7 % 23) + "ms)";
}

std::string Stamp(Time at, std::string_view container, std::string_view message) {
  std::string line = base::FormatRFC3339(at);
  line += " [";
  line += container;
  line += "] ";
  line += message;
  line += '\n';
  return line;
}

std::optional<bool> ParseBool(std::string_view v) {
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0" || v.empty()) return false;
  return std::nullopt;
}

// The crashed instance: kPreviousLines lines ending just before |src| started, then the trace.
std::string PreviousLines(const LogSource& src, const LogQuery& q, Time now) {
  std::vector<std::pair<Time, std::string>> lines;
  // The extra step leaves room for the crash: the first line is stamped 255 s before the start,
  // the last ordinary one 10 s and the trace 5 s before it.
  Time start = src.started - kStep * (kPreviousLines + 1);
  for (int64_t i = 0; i < kPreviousLines; i++) {
    lines.emplace_back(start + kStep * i, Message(src, q.container, i));
  }
  Time crash = start + kStep * kPreviousLines;
  for (const char* t : kCrashTrace) lines.emplace_back(crash, t);
  if (q.since) {
    std::erase_if(lines, [&](const auto& l) { return l.first < now - *q.since; });
  }
  size_t tail = static_cast<size_t>(std::min(q.tail, kMaxTail));
  // The sizes are unsigned, so a tail longer than the list must not be subtracted from it.
  size_t first = lines.size() > tail ? lines.size() - tail : 0;
  std::string out;
  for (size_t i = first; i < lines.size(); i++)
    out += Stamp(lines[i].first, q.container, lines[i].second);
  return out;
}

}  // namespace

std::optional<std::chrono::seconds> ParseDuration(std::string_view text) {
  // Ten years of 366 days. Checked on each number and on the running sum, it keeps the arithmetic
  // well inside int64_t: even this many hours is only about 1.1e15 ms.
  constexpr int64_t kMaxSeconds = int64_t{10} * 366 * 24 * 3600;
  if (text.empty()) return std::nullopt;
  int64_t millis = 0;
  while (!text.empty()) {
    int64_t n = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    // from_chars accepts a minus sign, hence the test for n < 0; it skips no spaces, so "1h 30m"
    // is refused here.
    if (ec != std::errc() || n < 0 || n > kMaxSeconds) return std::nullopt;
    text.remove_prefix(end - text.data());
    int64_t unit_ms;
    // Must be tested before "m", or "250ms" would be read as 250 minutes and a stray "s".
    if (text.starts_with("ms")) {
      unit_ms = 1, text.remove_prefix(2);
    } else if (text.starts_with("s")) {
      unit_ms = 1000, text.remove_prefix(1);
    } else if (text.starts_with("m")) {
      unit_ms = 60'000, text.remove_prefix(1);
    } else if (text.starts_with("h")) {
      unit_ms = 3'600'000, text.remove_prefix(1);
    } else {
      return std::nullopt;
    }
    millis += n * unit_ms;
    if (millis > kMaxSeconds * 1000) return std::nullopt;
  }
  // Rounds up: 250 ms gives 1249 / 1000 = 1 s, while 0 stays 0.
  return seconds((millis + 999) / 1000);
}

std::optional<std::string> ParseLogQuery(const std::multimap<std::string, std::string>& params,
                                         LogQuery* out) {
  // Filled in locally, so |out| is unchanged when a parameter is rejected.
  LogQuery q;
  if (auto it = params.find("tail"); it != params.end()) {
    const std::string& v = it->second;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), q.tail);
    // The number must use up the whole value; otherwise "5x" would pass as 5.
    if (ec != std::errc() || end != v.data() + v.size() || q.tail < 0) {
      return "invalid tail " + v + ": want a non-negative integer";
    }
  }
  if (auto it = params.find("since"); it != params.end()) {
    q.since = ParseDuration(it->second);
    if (!q.since) return "invalid since " + it->second + ": want a duration such as 30s, 5m or 1h";
  }
  if (auto it = params.find("container"); it != params.end() && !it->second.empty()) {
    if (std::find(std::begin(kContainers), std::end(kContainers), it->second) ==
        std::end(kContainers)) {
      return "unknown container " + it->second + " (have: domain, sidecar)";
    }
    q.container = it->second;
  }
  for (auto [key, flag] : {std::pair{"previous", &q.previous}, std::pair{"follow", &q.follow}}) {
    auto it = params.find(key);
    if (it == params.end()) continue;
    std::optional<bool> v = ParseBool(it->second);
    if (!v) return "invalid " + std::string(key) + " " + it->second + ": want true or false";
    *flag = *v;
  }
  *out = std::move(q);
  return std::nullopt;
}

std::string LogLine(const LogSource& src, std::string_view container, int64_t index, Time at) {
  return Stamp(at, container, Message(src, container, index));
}

std::string HistoryLines(const LogSource& src, const LogQuery& q, Time now, int64_t* next) {
  *next = 0;
  // This return and the next leave |next| at 0, the first line of the current instance.
  if (q.previous) return PreviousLines(src, q, now);
  if (now < src.started) return "";
  int64_t count = (now - src.started) / kStep + 1;
  int64_t first = 0;
  if (q.since) {
    auto from = now - *q.since - src.started;  // lines at or after this offset
    // Rounds up to a whole step so that no line is too old. With 60 s of life and a since of 12 s
    // the offset is 48 s, which gives index 10, stamped at 50 s; rounding down would include the
    // line at 45 s.
    if (from > from.zero()) first = (from + kStep - std::chrono::nanoseconds(1)) / kStep;
  }
  // The later start wins, so both limits hold. A tail of 0 makes |first| equal to |count| and
  // selects nothing.
  first = std::max(first, count - std::min(q.tail, kMaxTail));
  std::string out;
  for (int64_t i = first; i < count; i++)
    out += LogLine(src, q.container, i, src.started + kStep * i);
  *next = count;
  return out;
}

}  // namespace devconsole
