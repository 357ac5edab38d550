/*
 * Runs the whole login against a loopback console while time is simulated. LoginServer plays the
 * device, token and profile endpoints and records the requests it gets. LoginTest supplies the
 * configuration file, a fake clock and a sleep that moves that clock, so a login that times out
 * after ten minutes finishes without waiting. A test scripts the poll answers, changes any other
 * answer before it calls Login, and then checks the output, the saved file, the waits and the
 * recorded requests.
 */
#include "cmd/auth_login.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "cmd/root.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/raw_server.h"
#include "testing/temp_dir.h"

namespace {

using std::chrono::seconds;

constexpr char kToken[] = "tok-very-secret";

// A console that starts a device flow and answers token polls from a script: each entry is a
// status (200 issues the token); when the script runs out the last entry repeats.
class LoginServer {
 public:
  // The handlers keep |this| and read the answer strings anew at each request, so a test can still
  // change those after construction. The interval, the expiry and the profile status are copied
  // into the handlers and stay fixed.
  LoginServer(int64_t interval, int64_t expires_in, std::deque<int> polls, int me_status = 200)
      : polls_(std::move(polls)) {
    srv.server.Post("/api/auth/device", [this, interval, expires_in](const auto& req, auto& res) {
      srv.Record(req);
      // The user code and the verification address are spliced in without quotes: each string must
      // bring its own, which also lets a test send a bare null.
      res.set_content(R"({"device_code":"dc-1","user_code":)" + user_code +
                          R"(,"verification_uri":"/device",)"
                          R"("verification_uri_complete":)" +
                          verification + R"(,"expires_in":)" + std::to_string(expires_in) +
                          R"(,"interval":)" + std::to_string(interval) + "}",
                      "application/json");
    });
    srv.server.Post("/api/auth/token", [this](const auto& req, auto& res) {
      srv.Record(req);
      int status = NextPoll();
      res.status = status;
      if (status == 200) {
        res.set_content(token_answer, "application/json");
      } else {
        // The status is repeated in the text so that a test can tell that the body's message came
        // through, as in "500 Internal Server Error: poll says 500".
        res.set_content(R"({"error":"poll says )" + std::to_string(status) + R"("})",
                        "application/json");
      }
    });
    srv.server.Get("/api/auth/me", [this, me_status](const auto& req, auto& res) {
      srv.Record(req);
      res.status = me_status;
      res.set_content(me_status == 200 ? R"({"user":{"username":"ada","name":"Ada"}})"
                                       : R"({"error":"profile store down"})",
                      "application/json");
    });
  }

  // Counts token requests only, as the device and profile requests land in the same record.
  int Polls() {
    int n = 0;
    for (const auto& s : srv.seen()) n += s.target == "/api/auth/token";
    return n;
  }

  // The answer of an approved poll, the verification path and the user code as JSON; set before
  // the login.
  std::string token_answer = std::string(R"({"accessToken":")") + kToken +
                             R"(","tokenType":"Bearer","expiresIn":2591999})";
  std::string verification = R"("/device?code=WXYZ-1234")";
  std::string user_code = R"("WXYZ-1234")";
  testing_support::HttpServer srv;

 private:
  // Takes the next scripted status under the lock, since handlers run on the server's threads. The
  // last entry is never removed: {428, 500} answers 428, 500, 500 and so on, and {428} stays
  // pending for good. The script must start with at least one entry, or front() has nothing to
  // return.
  int NextPoll() {
    std::lock_guard<std::mutex> lock(mu_);
    int s = polls_.front();
    if (polls_.size() > 1) polls_.pop_front();
    return s;
  }
  std::mutex mu_;
  std::deque<int> polls_;
};

// Runs logins with the configuration in a temp dir, a fake clock and a wait that only moves it.
class LoginTest : public ::testing::Test {
 protected:
  std::string ConfigPath() const { return dir_.file("config.yaml"); }
  std::string ConfigText() const { return testing_support::ReadFile(ConfigPath()); }

  // auth login with --server |server| (none when empty).
  base::Error Login(const std::string& server, const base::Context& ctx = base::Context()) {
    cmd::Session session;
    session.config_path = ConfigPath();
    session.server_flag = server;
    session.clock = &clock_;
    root_ = cmd::NewRoot(session);
    cli::Command* login = root_->FindChild("auth")->FindChild("login");
    // Warnings go to the command's own error stream, not to a parameter of runAuthLogin, so they
    // have to be captured here.
    login->SetErr(&err_);
    cmd::PollOptions opts;
    // Records the wait asked for and moves the clock by it. The hook runs before the context is
    // checked, so a cancellation made in the hook ends this same wait and no further poll follows.
    opts.sleep = [this](const base::Context& c, base::Context::Clock::duration d) {
      waits_.push_back(std::chrono::duration_cast<seconds>(d));
      clock_.Advance(d);
      if (on_wait_) on_wait_();
      return c.Err();
    };
    // Called directly because the command's own run passes no PollOptions, and the default sleep
    // would really wait.
    return cmd::runAuthLogin(ctx, out_, session, *login, "my-laptop", opts);
  }

  testing_support::TempDir dir_;
  // The deadline is counted from the clock's reading when polling begins, so several logins can
  // run one after another on the same advancing clock.
  base::FakeClock clock_{base::Clock::TimePoint(seconds(1'700'000'000))};
  std::vector<seconds> waits_;
  std::function<void()> on_wait_;
  base::StringWriter out_, err_;
  std::unique_ptr<cli::Command> root_;
};

TEST_F(LoginTest, PendingTwiceThenApproved) {
  LoginServer console(5, 600, {428, 428, 200});
  // The saved server, token and user all differ from those of this login, so the checks below show
  // that the flag wins and that nothing old is sent or kept.
  testing_support::WriteFile(ConfigPath(), "server: http://old\ntoken: old-token\nusername: old\n");
  // The slash at the end is kept as given: it shows up as "//device" in the printed address and
  // again in the saved server.
  ASSERT_FALSE(Login(console.srv.url() + "/"));

  // The token lasts 2591999 seconds, one short of 30 days, and the division by 86400 drops the
  // remainder, which gives 29.
  EXPECT_EQ(out_.str(),
            "First copy your one-time code: WXYZ-1234\nThen open: " + console.srv.url() +
                "//device?code=WXYZ-1234\n\nWaiting for approval…\n"
                "\n✓ Logged in as ada (token expires in 29 days)\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(waits_, (std::vector<seconds>{seconds(5), seconds(5)}));
  EXPECT_EQ(ConfigText(),
            "server: " + console.srv.url() + "/\ntoken: " + kToken + "\nusername: ada\n");

  auto seen = console.srv.seen();
  ASSERT_EQ(seen.size(), 5u);  // device, three polls, me
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(seen[i].has("Authorization")) << seen[i].target;  // the old token stays home
  }
  EXPECT_EQ(seen[1].body, R"({"deviceCode":"dc-1","label":"my-laptop"})");
  EXPECT_EQ(seen[4].get("Authorization"), std::string("Bearer ") + kToken);
}

// One pending answer forces exactly one wait, whose length is the interval in use. The values 0
// and -3 lie below one second and become 2, while 1 is the smallest that is kept as sent.
TEST_F(LoginTest, IntervalBelowOneSecondWaitsTwo) {
  const std::vector<std::pair<int64_t, seconds>> cases = {
      {0, seconds(2)}, {-3, seconds(2)}, {1, seconds(1)}, {7, seconds(7)}};
  for (const auto& [interval, want] : cases) {
    LoginServer console(interval, 600, {428, 200});
    waits_.clear();
    ASSERT_FALSE(Login(console.srv.url())) << interval;
    EXPECT_EQ(waits_, std::vector<seconds>{want}) << interval;
  }
}

// The configuration is saved only after a token was issued, so each of these endings must leave
// the file exactly as it was written before the login.
TEST_F(LoginTest, FailuresLeaveTheConfigAsItWas) {
  const std::string before = "server: http://kept\ntoken: earlier-token\n";
  struct Case {
    std::string name;
    int64_t expires_in;
    std::deque<int> polls;
    int want_polls;
    std::string want_error;  // a prefix
  };
  // With an expiry of 0 the deadline equals the start, and as it is checked ahead of the poll,
  // none is sent. With 600 seconds and an interval of 5, polls go out at 0, 5 and so on up to 595,
  // which makes 120; at 600 the deadline ends the loop. The 400 case shows that only 428 keeps it
  // going.
  const std::vector<Case> cases = {
      {"denied at once", 600, {403}, 1, "login was denied in the browser"},
      {"denied after waiting", 600, {428, 428, 403}, 3, "login was denied in the browser"},
      {"other status ends it", 600, {428, 500}, 2, "500 Internal Server Error: poll says 500"},
      {"slow down is no retry", 600, {400}, 1, "400 Bad Request: poll says 400"},
      {"expires at once", 0, {428}, 0, "login timed out -- run `oxlen-console auth login` again"},
      {"never approved",
       600,
       {428},
       120,
       "login timed out -- run `oxlen-console auth login` again"},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(ConfigPath(), before);
    LoginServer console(5, c.expires_in, c.polls);
    base::Error err = Login(console.srv.url());
    ASSERT_TRUE(err) << c.name;
    // A search by rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(err.message().rfind(c.want_error, 0), 0u) << c.name << ": " << err.message();
    EXPECT_EQ(console.Polls(), c.want_polls) << c.name;
    EXPECT_EQ(ConfigText(), before) << c.name;
    EXPECT_EQ(out_.str().find(kToken), std::string::npos) << c.name;
    out_.clear();
  }
}

TEST_F(LoginTest, DeadlineIsTheEarlierOfExpiryAndFifteenMinutes) {
  // An expiry of 3600 is cut to the 900 seconds of the fixed limit. An expiry of 7 lets polls go
  // out at 0 and 5; the wait after the second ends at 10, past the deadline.
  for (auto [expires_in, want_waited] : {std::pair{600, 600}, {3600, 900}, {7, 10}}) {
    LoginServer console(5, expires_in, {428});
    waits_.clear();
    const auto start = clock_.Now();
    base::Error err = Login(console.srv.url());
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), "login timed out -- run `oxlen-console auth login` again");
    // The last full wait may end past the deadline; no poll follows it.
    EXPECT_EQ(std::chrono::duration_cast<seconds>(clock_.Now() - start).count(), want_waited)
        << expires_in;
    // Each pending poll is followed by one wait, so a poll sent after the deadline would make the
    // counts differ.
    EXPECT_EQ(console.Polls(), static_cast<int>(waits_.size())) << expires_in;
  }
}

TEST_F(LoginTest, CancelledWhileWaiting) {
  LoginServer console(5, 600, {428});
  base::Context ctx = base::Context().WithCancel();
  // Cancels during the first wait, when one poll has been sent. The sleep then returns the
  // context's error, which the login hands back unchanged.
  on_wait_ = [&] { ctx.Cancel(); };
  base::Error err = Login(console.srv.url(), ctx);
  EXPECT_TRUE(base::is(err, base::ErrCanceled())) << err.message();
  EXPECT_EQ(console.Polls(), 1);
  EXPECT_EQ(ConfigText(), "");
}

// The user name is replaced only when the profile arrives, so a failed fetch keeps the one loaded
// from the file, and the success line uses it. With none saved, both the line in the file and the
// name in the message are left out.
TEST_F(LoginTest, ProfileFailureIsAWarning) {
  for (bool had_user : {true, false}) {
    LoginServer console(5, 600, {200}, 500);
    testing_support::WriteFile(ConfigPath(), had_user ? "username: earlier\n" : "");
    err_.clear();
    out_.clear();
    ASSERT_FALSE(Login(console.srv.url()));
    EXPECT_EQ(err_.str(),
              "warning: couldn't fetch profile: 500 Internal Server Error: profile store down\n");
    const std::string user_line = had_user ? "username: earlier\n" : "";
    EXPECT_EQ(ConfigText(),
              "server: " + console.srv.url() + "\ntoken: " + kToken + "\n" + user_line);
    const std::string want = had_user ? "\n✓ Logged in as earlier (token expires in 29 days)\n"
                                      : "\n✓ Logged in (token expires in 29 days)\n";
    EXPECT_EQ(out_.str().substr(out_.str().size() - want.size()), want);
  }
}

// The poll itself succeeds here. The token is checked before it is put into the configuration or
// used for the profile request, so a refused one is neither saved nor sent.
TEST_F(LoginTest, UnusableTokenAnswersFailAndKeepTheConfig) {
  const std::string before = "server: http://kept\ntoken: earlier-token\n";
  const std::string no_token = "login failed: the server's answer holds no access token";
  const std::string control =
      "login failed: the server issued a token that holds a control character";
  const std::string blank =
      "login failed: the server issued a token that begins or ends with a blank";
  // A token that is missing, empty or null ends up as the same empty text. A carriage return and
  // line feed would end the header and begin another. A tab at the start is reported as a blank,
  // not as a control character.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"tokenType":"Bearer","expiresIn":2591999})", no_token},
      {R"({"accessToken":"","expiresIn":2591999})", no_token},
      {R"({"accessToken":null})", no_token},
      {R"({"accessToken":"x\r\nX-Injected: 1","expiresIn":2591999})", control},
      {R"({"accessToken":"ab\u0000cd","expiresIn":2591999})", control},
      {R"({"accessToken":"\u001b]8;;x\u0007","expiresIn":2591999})", control},
      {R"({"accessToken":"\ttok","expiresIn":2591999})", blank},
      {R"({"accessToken":"tok ","expiresIn":2591999})", blank},
  };
  for (const auto& [answer, want] : cases) {
    testing_support::WriteFile(ConfigPath(), before);
    LoginServer console(5, 600, {200});
    console.token_answer = answer;
    out_.clear();
    base::Error err = Login(console.srv.url());
    EXPECT_EQ(err.message(), want) << answer;
    EXPECT_EQ(ConfigText(), before) << answer;
    EXPECT_EQ(out_.str().find("Logged in"), std::string::npos) << answer;
    for (const auto& seen : console.srv.seen()) {
      EXPECT_NE(seen.target, "/api/auth/me") << answer;  // the token was never sent
    }
  }
}

// HTTP carries a tab inside a header value, so a token holding one is saved and used.
TEST_F(LoginTest, ATokenWithATabInsideIsSavedAndUsed) {
  LoginServer console(5, 600, {200});
  console.token_answer = R"({"accessToken":"tab\tinside","expiresIn":2591999})";
  ASSERT_FALSE(Login(console.srv.url()));
  // The file holds the tab as an escape inside quotes, while the header below carries the tab
  // itself.
  EXPECT_EQ(ConfigText(),
            "server: " + console.srv.url() + "\ntoken: \"tab\\tinside\"\nusername: ada\n");
  EXPECT_EQ(console.srv.last().target, "/api/auth/me");
  EXPECT_EQ(console.srv.last().get("Authorization"), "Bearer tab\tinside");
}

// The verification address is printed after the server's: it may add a path, a query or a
// fragment, never lengthen the server's host or port or read as another address.
TEST_F(LoginTest, VerificationAddressStaysOnTheServer) {
  struct Case {
    std::string json;   // verification_uri_complete as the console sends it
    std::string shown;  // after the server's address, or in the error (quoted)
    bool accepted;
  };
  // In "/a/b?x=/c@d#e:f" the "@" and ":" come after the first slash, where they can no longer
  // touch the host or port. "device?code=1" is refused because, without a slash, it would run on
  // from the port number. A backslash is refused wherever it stands, even in a query. Refused
  // addresses appear quoted in the error, where the escape character reads \x1b.
  const std::vector<Case> cases = {
      {R"("/device?code=WXYZ")", "/device?code=WXYZ", true},
      {R"("?c=1")", "?c=1", true},
      {R"("#code=1")", "#code=1", true},
      {R"("/")", "/", true},
      {R"("")", "", true},
      {"null", "", true},
      {R"("/a/b?x=/c@d#e:f")", "/a/b?x=/c@d#e:f", true},
      {R"("@elsewhere.example/device")", R"("@elsewhere.example/device")", false},
      {R"(".elsewhere.example/device")", R"(".elsewhere.example/device")", false},
      {R"(":8443/device")", R"(":8443/device")", false},
      {R"("//elsewhere.example/device")", R"("//elsewhere.example/device")", false},
      {R"("/\\elsewhere.example/device")", R"("/\\elsewhere.example/device")", false},
      {R"("?c=\\x")", R"("?c=\\x")", false},
      {R"("https://elsewhere.example/device")", R"("https://elsewhere.example/device")", false},
      {R"("device?code=1")", R"("device?code=1")", false},
      {R"("%2F%2Felsewhere.example")", R"("%2F%2Felsewhere.example")", false},
      {R"("\u001b[2J/x")", R"("\x1b[2J/x")", false},
  };
  for (const Case& c : cases) {
    // The file starts empty in each case, so any text found in it afterwards was saved by this
    // login.
    testing_support::WriteFile(ConfigPath(), "");
    LoginServer console(5, 600, {200});
    console.verification = c.json;
    out_.clear();
    base::Error err = Login(console.srv.url());
    if (c.accepted) {
      EXPECT_FALSE(err) << c.json << ": " << err.message();
      EXPECT_EQ(out_.str().rfind("First copy your one-time code: WXYZ-1234\nThen open: " +
                                     console.srv.url() + c.shown + "\n\n",
                                 0),
                0u)
          << c.json << ": " << out_.str();
      EXPECT_NE(ConfigText(), "") << c.json;
      continue;
    }
    // The address is checked before the prompt is printed and before the first poll, so a refusal
    // leaves no output, no polls and no saved configuration.
    EXPECT_EQ(err.message(),
              "start device flow: the verification address " + c.shown + " leads off the server")
        << c.json;
    EXPECT_EQ(out_.str(), "") << c.json;
    EXPECT_EQ(console.Polls(), 0) << c.json;
    EXPECT_EQ(ConfigText(), "") << c.json;
  }
}

TEST_F(LoginTest, ATerminalSeesTheServersControlCharactersEscaped) {
  LoginServer console(5, 600, {200});
  console.user_code = R"("\u001b]0;x\u0007AB")";
  console.verification = R"("/device?c=\u001b[2J")";
  // Escaping depends on the writer that the text is meant for, so the output is replaced by one
  // that counts as a terminal.
  out_ = base::StringWriter(/*terminal=*/true);
  ASSERT_FALSE(Login(console.srv.url()));
  EXPECT_EQ(out_.str().rfind("First copy your one-time code: \\x1b]0;x\\aAB\nThen open: " +
                                 console.srv.url() + "/device?c=\\x1b[2J\n",
                             0),
            0u)
      << out_.str();
}

TEST_F(LoginTest, StartFailureIsWrapped) {
  // The reply has an empty body, so the status alone follows the prefix. Starting the flow comes
  // before the prompt, hence the empty output.
  testing_support::RawServer down("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n");
  base::Error err = Login(down.url());
  EXPECT_EQ(err.message(), "start device flow: 503 Service Unavailable");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
