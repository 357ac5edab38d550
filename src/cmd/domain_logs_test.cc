// domain logs: the request it sends, and quiet success when cancelled or interrupted.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "base/rfc3339.h"
#include "cmd/root.h"
#include "testing/domain_cmd_test.h"
#include "testing/file_io.h"
#include "testing/raw_server.h"
#include "testing/writers.h"
#include "version/build_version.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DomainCmdTest;

TEST_F(DomainCmdTest, LogsQueryFromFlags) {
  struct Case {
    std::vector<std::string> flags;
    const char* target;
  } cases[] = {
      {{}, "/api/v1/domains/d1/logs?tail=100"},
      {{"--tail", "0"}, "/api/v1/domains/d1/logs"},
      {{"--tail", "-5"}, "/api/v1/domains/d1/logs"},
      {{"--tail", "20000"}, "/api/v1/domains/d1/logs?tail=20000"},
      {{"-o", "json"}, "/api/v1/domains/d1/logs?tail=100"},
      {{"-c", "promtail", "--since", "5m", "--previous", "--tail", "7"},
       "/api/v1/domains/d1/logs?container=promtail&previous=true&since=5m&tail=7"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"domain", "logs", "d1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(args), "");
    EXPECT_EQ(out(), "line 1\nline 2\n");
    EXPECT_EQ(DomainRequests().back().target, c.target);
    EXPECT_EQ(DomainRequests().back().get("Accept"), "text/plain");
  }
}

TEST_F(DomainCmdTest, LogsFailures) {
  EXPECT_EQ(Run({"domain", "logs"}), "accepts 1 arg(s), received 0");
  const std::string refused = Run({"--server", "http://127.0.0.1:1", "domain", "logs", "d1"});
  EXPECT_EQ(refused.rfind("fetch logs: GET /api/v1/domains/d1/logs?tail=100: ", 0), 0u) << refused;
  SaveConfig("server: " + server_.url() + "\n");
  EXPECT_EQ(Run({"domain", "logs", "d1"}), "not logged in; run `oxlen-console auth login` first");
}

// Runs "domain logs d1 -f" with |ctx| as the command's context while another thread calls
// |interrupt| once |ready| holds, however long that takes. Should the command end first, the
// interrupt is left out, so that a failure cannot hang the test. Returns the command's error text;
// the output is in |out|.
std::string FollowAndInterrupt(cli::Command& root, const base::Context& ctx,
                               testing_support::SharedWriter& out,
                               const std::function<bool()>& ready,
                               const std::function<void()>& interrupt) {
  root.SetContext(ctx);
  root.SetOut(&out);
  std::atomic<bool> ended{false};
  std::thread interrupter([&] {
    while (!ended && !ready()) std::this_thread::sleep_for(5ms);
    if (!ended) interrupt();
  });
  base::Error err = root.Execute({"domain", "logs", "d1", "-f"});
  ended = true;
  interrupter.join();
  return err ? err.message() : "";
}

TEST_F(DomainCmdTest, LogsCancelledIsSuccess) {
  answers_.follow_forever = true;
  root_ = cmd::NewRoot(session_);
  testing_support::SharedWriter out;
  const base::Context ctx = base::Context().WithCancel();
  auto lines_out = [&] { return out.str().size() >= 14; };
  EXPECT_EQ(FollowAndInterrupt(*root_, ctx, out, lines_out, [&] { ctx.Cancel(); }), "");
  EXPECT_EQ(out.str(), "line 1\nline 2\n");
  EXPECT_EQ(DomainRequests().back().target, "/api/v1/domains/d1/logs?follow=true&tail=100");
}

TEST_F(DomainCmdTest, LogsCancelledWhileConnecting) {
  testing_support::RawServer silent("");  // accepts and never answers
  root_ = cmd::NewRoot(session_);
  testing_support::SharedWriter out;
  const base::Context ctx = base::Context().WithCancel();
  ASSERT_FALSE(root_->LookupFlag("server")->Set(silent.url()));
  // A fresh upgrade notice state: the logs request is the only one made.
  testing_support::WriteFile(dir_.file("state.yaml"),
                             "lastChecked=" + base::FormatRFC3339(base::SystemClock().Now()) +
                                 "\nlatestVersion=" + std::string(version::Version) + "\n");
  auto connected = [&] { return silent.accepted() >= 1; };
  EXPECT_EQ(FollowAndInterrupt(*root_, ctx, out, connected, [&] { ctx.Cancel(); }), "");
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(silent.accepted(), 1);
}

// SIGINT and SIGTERM only cancel the stream while the command runs; afterwards their default
// action is back.
TEST_F(DomainCmdTest, LogsSignalsEndTheStreamQuietly) {
  answers_.follow_forever = true;
  for (int sig : {SIGINT, SIGTERM}) {
    root_ = cmd::NewRoot(session_);
    testing_support::SharedWriter out;
    EXPECT_EQ(FollowAndInterrupt(
                  *root_, base::Context(), out, [&] { return out.str().size() >= 14; },
                  [sig] { kill(getpid(), sig); }),
              "")
        << sig;
    EXPECT_EQ(out.str(), "line 1\nline 2\n");
    struct sigaction now {};
    ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
  }
}

}  // namespace
