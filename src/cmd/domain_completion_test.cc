// Completion of live values: what the hidden completion helper offers for the id and name
// arguments of the domain commands, asked of the console.
#include "cmd/domain_completion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "testing/domain_cmd_test.h"
#include "testing/private_namespaces.h"
#include "testing/raw_server.h"
#include "testing/sanitizers.h"

namespace cmd {
namespace {

using testing_support::DomainCmdTest;

constexpr char kList[] = R"([
  {"id":"d1","name":"web","namespace":"demo","phase":"Running"},
  {"id":"d2","name":"api","namespace":"demo"},
  {"id":"d3","name":"web","namespace":"other","phase":"Pending"},
  {"id":"d4"},
  {"id":"d5;rm -rf ~","name":"evil\u001b]2;owned\u0007","namespace":"x\ny"}
])";

// The answers of a console that does answer are awaited without a limit that a loaded machine
// could overrun.
class CompletionTest : public DomainCmdTest {
 protected:
  void SetUp() override {
    DomainCmdTest::SetUp();
    session_.completion_timeout = std::chrono::minutes(10);
  }
};

TEST(CompletionTimeoutTest, FromTheEnvironment) {
  using std::chrono::milliseconds;
  EXPECT_EQ(completionTimeout(nullptr), milliseconds(1500));
  EXPECT_EQ(completionTimeout("250"), milliseconds(250));
  EXPECT_EQ(completionTimeout("86400000"), milliseconds(86400000));
  // A longer wait is a day, however many digits ask for it.
  for (const char* big :
       {"86400001", "9999999999999", "99999999999999999999", "184467440737095516160000"}) {
    EXPECT_EQ(completionTimeout(big), kMaxCompletionTimeout) << big;
  }
  for (const char* bad :
       {"", "0", "00", "-5", "1.5", "1s", " 20", "+20", "0x10", "-99999999999999999999"}) {
    EXPECT_EQ(completionTimeout(bad), milliseconds(1500)) << bad;
  }
}

TEST_F(CompletionTest, OffersTheConsolesIdsAndNames) {
  answers_.list = kList;
  // A release the upgrade notice would tell about, were it asked.
  server_.server.Get("/api/v1/cli/latest", [this](const httplib::Request& q, httplib::Response& r) {
    server_.Record(q);
    r.set_content(R"({"version":"v9.9.9","assets":[]})", "application/json");
  });
  const std::string ids = "d1\tweb (demo, Running)\nd2\tapi (demo)\nd3\tweb (other, Pending)\nd4\n";
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{"domain", "get", ""}, ids},
      {{"domain", "status", "d"}, ids},
      {{"domain", "delete", "-y", ""}, ids},
      {{"domain", "logs", "--tail", "5", "d1"}, "d1\tweb (demo, Running)\n"},
      {{"domain", "get", "-o", "json", "d3"}, "d3\tweb (other, Pending)\n"},
      // Names for deploy, each once, in the console's order.
      {{"domain", "deploy", ""}, "web\napi\n"},
      {{"domain", "deploy", "--image", "x:1", "a"}, "api\n"},
      // Only one id is taken: nothing is asked for a second one.
      {{"domain", "get", "d1", ""}, ""},
  };
  size_t requests = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), c.words.begin(), c.words.end());
    EXPECT_EQ(Run(args), "") << c.words[1];
    EXPECT_EQ(out(), c.want) << c.words[1];
    requests += c.want.empty() ? 0 : 1;
  }
  // One list request per completion that offered something, with the saved token; never the
  // upgrade notice's check.
  auto seen = server_.seen();
  ASSERT_EQ(seen.size(), requests);
  for (const auto& s : seen) {
    EXPECT_EQ(s.method + " " + s.target, "GET /api/v1/domains");
    EXPECT_EQ(s.get("Authorization"), "Bearer tok");
  }
}

// A wait longer than the clock can count is a long wait: the list is still asked for and offered.
TEST_F(CompletionTest, AVeryLongLimitStillAsks) {
  answers_.list = kList;
  session_.completion_timeout = cmd::completionTimeout("9999999999999");
  EXPECT_EQ(Run({"__complete", "domain", "get", "d2"}), "");
  EXPECT_EQ(out(), "d2\tapi (demo)\n");
}

// Where a positional argument goes, a value beginning with "-" would be read as a flag (-y skips
// the confirmation of delete): such ids and names are never offered, not even after "--".
TEST_F(CompletionTest, NeverOffersWhatReadsAsAFlag) {
  answers_.list = R"([{"id":"-y","name":"--emit"},{"id":"--yes","name":"-n"},)"
                  R"({"id":"-","name":"-"},{"id":"d1","name":"web"}])";
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"domain", "delete", ""},
        std::vector<std::string>{"domain", "delete", "--", ""},
        std::vector<std::string>{"domain", "deploy", ""}}) {
    std::vector<std::string> args = {"__complete"};
    args.insert(args.end(), words.begin(), words.end());
    EXPECT_EQ(Run(args), "");
    EXPECT_EQ(out(), words[1] == "deploy" ? "web\n" : "d1\tweb\n") << words[1];
  }
}

// A long list is offered whole, each name once and in the console's order, in time that grows
// with the list: the helper finishes well within the test's own time limit, where comparing
// every pair of names would take hours.
TEST_F(CompletionTest, OffersALongListInLinearTime) {
  if (testing_support::kSanitized) GTEST_SKIP() << "sized for the speed of a plain build";
  constexpr int kRecords = 2000000, kNames = 1000000;
  std::string list = "[", names, ids;
  for (int i = 0; i < kRecords; i++) {
    const std::string id = "d" + std::to_string(i), name = "n" + std::to_string(i % kNames);
    list += (i ? "," : "") + std::string(R"({"id":")") + id + R"(","name":")" + name + R"("})";
    if (i < kNames) names += name + "\n";
    ids += id + "\t" + name + "\n";
  }
  answers_.list = list + "]";
  EXPECT_EQ(Run({"__complete", "domain", "deploy", ""}), "");
  EXPECT_TRUE(out() == names) << "offered " << out().size() << " bytes for " << names.size();
  EXPECT_EQ(Run({"__complete", "domain", "get", ""}), "");
  EXPECT_TRUE(out() == ids) << "offered " << out().size() << " bytes for " << ids.size();
}

TEST_F(CompletionTest, AsksTheServerGivenOnTheCommandLine) {
  answers_.list = kList;
  const std::string closed_url =
      "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  SaveConfig("server: " + closed_url + "\ntoken: tok\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"__complete", "--server", server_.url(), "domain", "get", "d2"},
        std::vector<std::string>{"__complete", "domain", "get", "-s" + server_.url(), "d2"}}) {
    EXPECT_EQ(Run(args), "");
    EXPECT_EQ(out(), "d2\tapi (demo)\n");
  }
}

// Whatever goes wrong, the helper offers nothing, prints nothing and succeeds: the shell shows
// no candidates and the user's line is left alone. A console that never answers is given up on
// at the helper's own time limit.
TEST_F(DomainCmdTest, CompletionOffersNothingWhenTheConsoleCannotTell) {
  testing_support::RawServer never("");
  testing_support::RawServer failing(
      "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 15\r\n\r\n{\"error\":\"bad\"}");
  testing_support::RawServer denied("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
  testing_support::RawServer garbled(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n[{\"id\":1}");
  // Good records first: what was offered for them is taken back.
  const std::string good_then_bad = R"([{"id":"d1","name":"web"},{"id":2}])";
  const std::string good_then_cut = R"([{"id":"d1","name":"web"},{"id":"d2")";
  testing_support::RawServer bad_later(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
      std::to_string(good_then_bad.size()) + "\r\n\r\n" + good_then_bad);
  testing_support::RawServer cut_later(
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
      std::to_string(good_then_cut.size()) + "\r\n\r\n" + good_then_cut);
  const std::string closed_url =
      "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  struct Case {
    std::string what;
    std::string config;
  } cases[] = {
      {"signed out", "server: " + server_.url() + "\n"},
      {"unreadable config", "server: [unclosed\n"},
      {"server error", "server: " + failing.url() + "\ntoken: tok\n"},
      {"token refused", "server: " + denied.url() + "\ntoken: tok\n"},
      {"bad answer", "server: " + garbled.url() + "\ntoken: tok\n"},
      {"bad after good records", "server: " + bad_later.url() + "\ntoken: tok\n"},
      {"cut after good records", "server: " + cut_later.url() + "\ntoken: tok\n"},
      {"nothing listening", "server: " + closed_url + "\ntoken: tok\n"},
      {"never answers", "server: " + never.url() + "\ntoken: tok\n"},
  };
  for (const Case& c : cases) {
    SaveConfig(c.config);
    for (const char* command : {"get", "deploy"}) {
      EXPECT_EQ(Run({"__complete", "domain", command, ""}), "") << c.what;
      EXPECT_EQ(out(), "") << c.what;
    }
  }
  EXPECT_TRUE(server_.seen().empty());  // signed out: nothing asked
}

// A name lookup that gets no answer is given up on at the helper's own limit as well, and nothing
// waits for the lookup afterwards.
TEST_F(DomainCmdTest, CompletionGivesUpOnASilentNameLookup) {
  if (!testing_support::InPrivateNamespaces()) {
    // Unbounded, the lookup would last the resolver's minutes.
    testing_support::RerunInPrivateNamespaces(std::chrono::seconds(90));
    return;
  }
  SaveConfig("server: http://completion.oxlen.test\ntoken: tok\n");
  EXPECT_EQ(Run({"__complete", "domain", "get", ""}), "");
  EXPECT_EQ(out(), "");
}

}  // namespace
}  // namespace cmd
