// auth whoami and auth logout, and the login's real wait between polls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "cmd/auth_login.h"
#include "cmd/auth_logout.h"
#include "cmd/auth_whoami.h"
#include "cmd/root.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/raw_server.h"
#include "testing/temp_dir.h"

namespace {

// Gives each test its own temporary directory. The configuration exists only once a test writes
// it, and Session() builds a fresh session on each call, so a rewritten file is what the next
// command loads.
class SessionTest : public ::testing::Test {
 protected:
  std::string ConfigPath() const { return dir_.file("config.yaml"); }
  bool ConfigExists() const {
    struct stat st;
    return ::stat(ConfigPath().c_str(), &st) == 0;
  }
  // A session with the temp dir's configuration.
  cmd::Session Session() const {
    cmd::Session s;
    s.config_path = ConfigPath();
    return s;
  }

  testing_support::TempDir dir_;
  base::StringWriter out_;
  // Declared after out_, which the tree writes to through a pointer, so the tree is destroyed
  // first.
  std::unique_ptr<cli::Command> root_;
};

TEST_F(SessionTest, WhoamiRows) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string want_out;
    std::string want_error;
    bool terminal = false;  // the output is a terminal
  };
  const std::vector<Case> cases = {
      {"full profile", 200,
       R"({"user":{"id":"u1","username":"ada","name":"Ada L","role":"admin"}})",
       "ada (Ada L) — role=admin\n", ""},
      {"empty name and role", 200, R"({"user":{"username":"bob"}})", "bob () — role=\n", ""},
      {"server refuses", 401, R"({"error":"token revoked"})", "",
       "fetch profile: 401 Unauthorized: token revoked"},
      {"control characters, piped", 200,
       R"({"user":{"username":"a\u001b[2J","name":"\r","role":"x\u009b"}})",
       "a\x1b[2J (\r) — role=x\xC2\x9B\n", ""},
      {"control characters, terminal", 200,
       R"({"user":{"username":"a\u001b[2J","name":"\r","role":"x\u009b"}})",
       "a\\x1b[2J (\\r) — role=x\\u009b\n", "", true},
  };
  for (const Case& c : cases) {
    // A new server for each row, so last() can only be this row's request; its address differs
    // too, hence the configuration is rewritten below.
    testing_support::HttpServer srv;
    srv.server.Get("/api/auth/me", [&](const auto& req, auto& res) {
      srv.Record(req);
      res.status = c.status;
      res.set_content(c.body, "application/json");
    });
    testing_support::WriteFile(ConfigPath(), "server: " + srv.url() + "\ntoken: tk\n");
    base::StringWriter out(c.terminal);
    base::Error err = cmd::runAuthWhoami(base::Context(), out, Session());
    EXPECT_EQ(err.message(), c.want_error) << c.name;
    EXPECT_EQ(out.str(), c.want_out) << c.name;
    // Checked for the refused row as well: the token was sent and the server turned it down.
    EXPECT_EQ(srv.last().get("Authorization"), "Bearer tk") << c.name;
  }
}

// A tab inside the saved token is carried in the header as it is.
TEST_F(SessionTest, ASavedTokenWithATabInsideIsSent) {
  testing_support::HttpServer srv;
  srv.server.Get("/api/auth/me", [&](const auto& req, auto& res) {
    srv.Record(req);
    res.set_content(R"({"user":{"username":"ada"}})", "application/json");
  });
  // The file holds a backslash and a t inside double quotes, which YAML reads as one tab
  // character.
  testing_support::WriteFile(ConfigPath(), "server: " + srv.url() + "\ntoken: \"a\\tb\"\n");
  ASSERT_FALSE(cmd::runAuthWhoami(base::Context(), out_, Session()));
  EXPECT_EQ(out_.str(), "ada () — role=\n");
  EXPECT_EQ(srv.last().get("Authorization"), "Bearer a\tb");
}

TEST_F(SessionTest, WhoamiSignedOutSendsNothing) {
  // Counts connections rather than parsed requests, so even one opened and dropped without a
  // request would show.
  testing_support::RawServer srv("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  testing_support::WriteFile(ConfigPath(), "server: " + srv.url() + "\n");
  base::Error err = cmd::runAuthWhoami(base::Context(), out_, Session());
  EXPECT_EQ(err.message(), "not logged in; run `oxlen-console auth login` first");
  EXPECT_EQ(srv.accepted(), 0);
}

TEST_F(SessionTest, LogoutRows) {
  // Would answer 500 to anything that connects; the successful logouts and the zero count below
  // show that it was not contacted.
  testing_support::RawServer srv("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
  testing_support::WriteFile(ConfigPath(), "server: " + srv.url() + "\ntoken: tk\n");
  for (int round = 0; round < 2; ++round) {  // a second logout finds no file and still succeeds
    out_.clear();
    EXPECT_FALSE(cmd::runAuthLogout(base::Context(), out_, Session())) << round;
    EXPECT_EQ(out_.str(), "Logged out.\n");
    EXPECT_FALSE(ConfigExists());
  }
  EXPECT_EQ(srv.accepted(), 0);

  // An unclosed YAML list fails to parse, so logout returns before its delete step: the file stays
  // and nothing is printed.
  testing_support::WriteFile(ConfigPath(), "server: [unclosed\n");
  out_.clear();
  base::Error err = cmd::runAuthLogout(base::Context(), out_, Session());
  // Position 0 makes rfind a prefix test, leaving the parser's own wording after it open.
  EXPECT_EQ(err.message().rfind("parse config: ", 0), 0u) << err.message();
  EXPECT_TRUE(ConfigExists());
  EXPECT_EQ(out_.str(), "");
}

// Through the tree: positional arguments are ignored.
TEST_F(SessionTest, LogoutThroughTheTree) {
  testing_support::WriteFile(ConfigPath(), "token: tk\nserver: http://127.0.0.1:1\n");
  root_ = cmd::NewRoot(Session());
  root_->SetOut(&out_);
  base::StringWriter err;
  root_->SetErr(&err);
  EXPECT_FALSE(root_->Execute({"auth", "logout", "extra", "words"}));
  EXPECT_EQ(out_.str(), "Logged out.\n");
  EXPECT_FALSE(ConfigExists());
}

// The default wait between polls ends as soon as the context is cancelled.
TEST_F(SessionTest, RealWaitEndsOnCancel) {
  testing_support::HttpServer srv;
  srv.server.Post("/api/auth/token", [&](const auto& req, auto& res) {
    srv.Record(req);
    // The test relies on pollForToken taking 428 as "not yet" and going on to wait.
    res.status = 428;
  });
  client::DeviceStart start;
  start.DeviceCode = "dc";
  // As long as the interval, so that expiry does not end the polling ahead of the cancel.
  start.ExpiresIn = 600;
  start.Interval = 600;  // a wait no test would sit through
  base::Context ctx = base::Context().WithCancel();
  std::thread canceller([&] {
    while (srv.seen().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The first request has been recorded by now; the pause lets its answer arrive and the wait
    // begin, so that the cancel interrupts the wait and not the request.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ctx.Cancel();
  });
  auto token =
      cmd::pollForToken(ctx, client::New(srv.url(), ""), start, "cli", base::SystemClock());
  // Joined before the ASSERT below, which returns on failure: destroying a thread that is still
  // joinable would terminate the whole test program.
  canceller.join();
  ASSERT_FALSE(token.ok());
  EXPECT_TRUE(base::is(token.error(), base::ErrCanceled())) << token.error().message();
  // The cancel ended the wait without another poll being sent.
  EXPECT_EQ(srv.seen().size(), 1u);
}

}  // namespace
