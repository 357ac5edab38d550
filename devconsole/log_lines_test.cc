/*
 * Pins the generated logs to exact values. The parser tests go through accepted and rejected
 * texts, while the HistoryLinesTest fixture fixes one source and one moment, so that line counts
 * and stamps can be worked out by hand. Its helper splits the returned text into lines, and the
 * tail and since checks mostly compare slices of the full list.
 */
#include "devconsole/log_lines.h"

#include <gtest/gtest.h>

#include "base/rfc3339.h"

namespace devconsole {
namespace {

using std::chrono::seconds;

TEST(ParseDurationTest, Table) {
  struct Case {
    const char* text;
    // Empty for text that must be refused, which differs from the valid duration 0.
    std::optional<int64_t> seconds;
  };
  const Case cases[] = {{"30s", 30},         {"5m", 300}, {"1h", 3600}, {"1h30m", 5400},
                        {"250ms", 1},        {"0s", 0},   {"", {}},     {"5", {}},
                        {"m", {}},           {"-5m", {}}, {"5d", {}},   {"1h 30m", {}},
                        {"99999999999h", {}}};
  for (const Case& c : cases) {
    auto got = ParseDuration(c.text);
    // An ASSERT, because the comparison below dereferences both optionals.
    ASSERT_EQ(got.has_value(), c.seconds.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->count(), *c.seconds) << c.text;
    }
  }
}

TEST(ParseLogQueryTest, DefaultsAndRejections) {
  LogQuery q;
  ASSERT_FALSE(ParseLogQuery({}, &q));
  EXPECT_EQ(q.tail, 100);
  EXPECT_EQ(q.container, "domain");
  EXPECT_FALSE(q.since || q.follow || q.previous);

  ASSERT_FALSE(ParseLogQuery({{"tail", "5"},
                              {"since", "1h"},
                              {"container", "sidecar"},
                              {"follow", "true"},
                              {"previous", "true"}},
                             &q));
  EXPECT_EQ(q.tail, 5);
  EXPECT_EQ(*q.since, seconds(3600));
  EXPECT_EQ(q.container, "sidecar");
  EXPECT_TRUE(q.follow && q.previous);

  // The first pair names the element type; the bare braces after it rely on that.
  for (auto [key, value] : {std::pair{"tail", "-1"},
                            {"tail", "5x"},
                            {"since", "soon"},
                            {"container", "db"},
                            {"follow", "yes"}}) {
    EXPECT_TRUE(ParseLogQuery({{key, value}}, &q)) << key << "=" << value;
  }
}

class HistoryLinesTest : public ::testing::Test {
 protected:
  // A domain started at 10:00:00 has one line every 5 s: by 10:01:00 it wrote 13 lines.
  LogSource src_{"web", "nginx:1", *base::ParseRFC3339("2026-12-16T10:00:00Z")};
  base::Clock::TimePoint now_ = *base::ParseRFC3339("2026-12-16T10:01:00Z");

  std::vector<std::string> Lines(const LogQuery& q, int64_t* next) {
    std::string text = HistoryLines(src_, q, now_, next);
    std::vector<std::string> lines;
    // Only text ended by a newline counts, so a last line without one would be missing from the
    // result.
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
      lines.push_back(text.substr(start, nl - start));
    }
    return lines;
  }
};

TEST_F(HistoryLinesTest, TailAndSinceSelectTheNewestLines) {
  int64_t next = 0;
  LogQuery q;
  auto all = Lines(q, &next);
  ASSERT_EQ(all.size(), 13u);
  EXPECT_EQ(next, 13);
  EXPECT_EQ(all[0], "2026-12-16T10:00:00Z [domain] Starting web (image nginx:1)");
  EXPECT_EQ(all[1], "2026-12-16T10:00:05Z [domain] Listening on :8080");
  // The stamp takes 20 characters and " [domain] " another 10, so the message itself is not
  // compared.
  EXPECT_EQ(all[12].substr(0, 30), "2026-12-16T10:01:00Z [domain] ");
  EXPECT_EQ(Lines(q, &next), all);  // the same moment gives the same lines

  q.tail = 2;
  EXPECT_EQ(Lines(q, &next), std::vector<std::string>(all.end() - 2, all.end()));
  q.tail = 0;
  EXPECT_TRUE(Lines(q, &next).empty());
  // An empty tail still moves |next| past the history, so a follow would begin with new lines
  // only.
  EXPECT_EQ(next, 13);

  q.tail = 100;
  q.since = seconds(12);  // 10:00:48 onwards: the lines of 10:00:50, :55 and 10:01:00
  EXPECT_EQ(Lines(q, &next), std::vector<std::string>(all.end() - 3, all.end()));
  q.container = "sidecar";
  EXPECT_EQ(Lines(q, &next).back(),
            "2026-12-16T10:01:00Z [sidecar] synced configuration (revision 12)");
}

TEST_F(HistoryLinesTest, PreviousEndsWithTheCrashTrace) {
  int64_t next = 0;
  LogQuery q;
  q.previous = true;
  q.tail = 2;
  auto lines = Lines(q, &next);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "2026-12-16T09:59:55Z [domain] process exited with code 1");
  // The cut-off becomes 10:01:00 - 60 s = 10:00:00, and the crash is stamped 09:59:55. A since of
  // 65 s would still keep the trace.
  q.tail = 100;
  q.since = seconds(60);  // the crash happened before the current instance: nothing that recent
  EXPECT_TRUE(Lines(q, &next).empty());
}

}  // namespace
}  // namespace devconsole
