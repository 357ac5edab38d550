#include "cmd/upgrade_notice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "base/rfc3339.h"
#include "cmd/root.h"
#include "testing/fifo.h"
#include "testing/file_io.h"
#include "testing/http_server.h"
#include "testing/private_namespaces.h"
#include "testing/raw_server.h"
#include "testing/temp_dir.h"

namespace {

using std::chrono::hours;

cli::Command* FindPath(cli::Command* c, const std::vector<std::string>& path) {
  for (const std::string& name : path) c = c ? c->FindChild(name) : nullptr;
  return c;
}

TEST(SkipNudge, ExemptCommandsAndTheirDescendants) {
  auto root = cmd::NewRoot(cmd::Session());
  auto* app = root.get();
  // The framework adds help and completion on the first Execute.
  base::StringWriter sink;
  root->SetOut(&sink);
  ASSERT_FALSE(root->Execute({"help"}));
  const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
      {{"version"}, true},
      {{"help"}, true},
      {{"llms"}, true},
      {{"upgrade"}, true},
      {{"auth", "login"}, true},
      {{"auth", "logout"}, false},
      {{"auth", "whoami"}, false},
      {{"domain", "list"}, false},
      {{"completion", "bash"}, false},
  };
  for (const auto& [path, skip] : cases) {
    cli::Command* c = FindPath(app, path);
    ASSERT_NE(c, nullptr) << path.back();
    EXPECT_EQ(cmd::skipNudgeForCmd(c), skip) << path.back();
  }
  EXPECT_TRUE(cmd::skipNudgeForCmd(nullptr));

  // The completion scripts' hidden helper, and anything below an exempt name.
  cli::Command tree("tool");
  cli::Command* helper = tree.AddCommand(std::make_unique<cli::Command>("__complete"));
  cli::Command* login = tree.AddCommand(std::make_unique<cli::Command>("login"));
  cli::Command* below = login->AddCommand(std::make_unique<cli::Command>("status"));
  EXPECT_TRUE(cmd::skipNudgeForCmd(helper));
  EXPECT_TRUE(cmd::skipNudgeForCmd(below));
}

TEST(NudgeState, ReadsWhatItCan) {
  testing_support::TempDir dir;
  const std::string path = dir.file("state.yaml");
  const auto t = *base::ParseRFC3339("2026-03-04T05:06:07Z");
  struct Case {
    std::string name, content;
    bool has_time;
    std::string version;
  };
  const std::vector<Case> cases = {
      {"as written", "lastChecked=2026-03-04T05:06:07Z\nlatestVersion=v2\n", true, "v2"},
      {"spaces and CRLF", "  lastChecked = 2026-03-04T05:06:07Z \r\n\tlatestVersion =  v2\r\n",
       true, "v2"},
      {"offset and fraction", "lastChecked=2026-03-04T07:06:07.5+02:00\n", true, ""},
      {"later lines win",
       "latestVersion=v1\nlatestVersion=v2\nlastChecked=2020-01-01T00:00:00Z\n"
       "lastChecked=2026-03-04T05:06:07Z",
       true, "v2"},
      {"bad time keeps the earlier", "lastChecked=2026-03-04T05:06:07Z\nlastChecked=yesterday\n",
       true, ""},
      {"no zone is no time", "lastChecked=2026-03-04T05:06:07\nlatestVersion=v2\n", false, "v2"},
      {"keys are case-sensitive", "LastChecked=2026-03-04T05:06:07Z\nlatestversion=v2\n", false,
       ""},
      {"empty version counts", "latestVersion=v2\nlatestVersion=\n", false, ""},
      {"value keeps later equals", "latestVersion=a=b\n", false, "a=b"},
      {"junk", std::string("\0\xff\xfe=\n=\n\n====", 13), false, ""},
  };
  for (const Case& c : cases) {
    testing_support::WriteFile(path, c.content);
    cmd::NudgeState s = cmd::readNudgeState(path);
    EXPECT_EQ(s.last_checked.has_value(), c.has_time) << c.name;
    if (c.has_time && s.last_checked && c.name != "offset and fraction") {
      EXPECT_EQ(*s.last_checked, t) << c.name;
    }
    EXPECT_EQ(s.latest_version, c.version) << c.name;
  }
  cmd::NudgeState missing = cmd::readNudgeState(dir.file("none"));
  EXPECT_FALSE(missing.last_checked);
  EXPECT_EQ(missing.latest_version, "");
  // A directory cannot be read as a file.
  EXPECT_FALSE(cmd::readNudgeState(dir.path()).last_checked);
}

// The whole file is read, however many lines come first; only a file too long to be ours (over
// 16 MiB) or one that is not regular (a FIFO would block) counts as unreadable.
TEST(NudgeState, ReadsTheWholeFileButNoSpecialFile) {
  testing_support::TempDir dir;
  const std::string path = dir.file("state.yaml");
  const std::string lines = "lastChecked=9999-12-31T23:59:59Z\nlatestVersion=v2\n";
  auto padded = [&](size_t total) {
    return std::string(total - lines.size() - 1, '#') + "\n" + lines;
  };
  for (size_t total : {size_t{1} << 20, size_t{16} << 20}) {
    testing_support::WriteFile(path, padded(total));
    cmd::NudgeState s = cmd::readNudgeState(path);
    ASSERT_TRUE(s.last_checked) << total;
    EXPECT_EQ(*s.last_checked, *base::ParseRFC3339("9999-12-31T23:59:59Z")) << total;
    EXPECT_EQ(s.latest_version, "v2") << total;
  }
  testing_support::WriteFile(path, padded((size_t{16} << 20) + 1));
  cmd::NudgeState too_long = cmd::readNudgeState(path);
  EXPECT_FALSE(too_long.last_checked);
  EXPECT_EQ(too_long.latest_version, "");

  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  cmd::NudgeState fifo = cmd::readNudgeState(path);
  EXPECT_FALSE(fifo.last_checked);
  EXPECT_EQ(fifo.latest_version, "");
}

TEST(NudgeState, WriteCreatesPrivateDirAndFileAndReadsBack) {
  testing_support::TempDir dir;
  const std::string path = dir.file("a/b/state.yaml");
  const auto t = *base::ParseRFC3339("2026-03-04T07:06:07.9+02:00");
  ASSERT_FALSE(cmd::writeNudgeState(path, t, "v9"));
  EXPECT_EQ(testing_support::ReadFile(path),
            "lastChecked=2026-03-04T05:06:07Z\nlatestVersion=v9\n");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.file("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Rewritten in place: a shorter content leaves nothing of the longer one.
  ASSERT_FALSE(cmd::writeNudgeState(path, t, ""));
  EXPECT_EQ(testing_support::ReadFile(path), "lastChecked=2026-03-04T05:06:07Z\nlatestVersion=\n");
  EXPECT_EQ(cmd::readNudgeState(path).latest_version, "");
  // A server's version cannot add lines of its own, such as a check far in the future.
  for (const char* hostile : {"v2\nlastChecked=2099-01-01T00:00:00Z", "v2\rx"}) {
    EXPECT_TRUE(cmd::writeNudgeState(path, t, hostile)) << hostile;
    EXPECT_EQ(testing_support::ReadFile(path),
              "lastChecked=2026-03-04T05:06:07Z\nlatestVersion=\n");
  }
}

// The check against a console whose /api/v1/cli/latest answers |status| with version |latest|,
// the configuration in a temp dir, a fake clock and the running version v1.0.0.
class NoticeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.server.Get("/api/v1/cli/latest", [this](const auto& req, auto& res) {
      srv_.Record(req);
      res.status = status_;
      res.set_content(R"({"version":")" + latest_ + R"(","assets":[]})", "application/json");
    });
  }

  void SignIn() {
    testing_support::WriteFile(dir_.file("config.yaml"), "server: " + srv_.url() + "\ntoken: tk\n");
  }
  void SignOut() {
    testing_support::WriteFile(dir_.file("config.yaml"), "server: " + srv_.url() + "\n");
  }
  std::string StatePath() const { return dir_.file("state.yaml"); }
  void State(base::Clock::TimePoint t, const std::string& v) {
    testing_support::WriteFile(
        StatePath(), "lastChecked=" + base::FormatRFC3339(t) + "\nlatestVersion=" + v + "\n");
  }
  // Runs the check for "domain list" under |ctx|; returns what it wrote to the error stream.
  std::string Check(std::string_view version = "v1.0.0", const base::Context& ctx = {},
                    std::chrono::milliseconds timeout = std::chrono::hours(1)) {
    auto root = cmd::NewRoot(Session());
    cli::Command* list = FindPath(root.get(), {"domain", "list"});
    base::StringWriter err, out;
    list->SetErr(&err);
    list->SetOut(&out);
    cmd::NoticeOptions opts;
    opts.version = version;
    // By default far longer than an answer can take on a loaded machine; a test of an
    // unanswered request ends it through |ctx| or a short |timeout|.
    opts.timeout = timeout;
    cmd::checkForUpgradeBackground(ctx, Session(), *list, opts);
    EXPECT_EQ(out.str(), "");
    return err.str();
  }
  size_t Requests() { return srv_.seen().size(); }
  // A session with the temp dir's configuration and the fake clock.
  cmd::Session Session() const {
    cmd::Session s;
    s.config_path = dir_.file("config.yaml");
    s.clock = &clock_;
    return s;
  }

  static std::string Notice(const std::string& v) {
    return "⚡ A new oxlen-console CLI is available: " + v +
           " (you're on v1.0.0). Run `oxlen-console upgrade`.\n\n";
  }

  testing_support::TempDir dir_;
  testing_support::HttpServer srv_;
  int status_ = 200;
  std::string latest_ = "v2.0.0";
  base::FakeClock clock_{*base::ParseRFC3339("2026-05-01T12:00:00Z")};
};

TEST_F(NoticeTest, DevelopmentBuildsNeverCheck) {
  SignIn();
  for (std::string_view dev : {"", "dev", "dev-abc123"}) {
    EXPECT_EQ(Check(dev), "") << dev;
  }
  State(clock_.Now(), "v2.0.0");
  EXPECT_EQ(Check("dev"), "");
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(NoticeTest, SignedOutMakesNoRequest) {
  SignOut();
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(testing_support::ReadFile(StatePath()), "");  // no file either
  // A fresh remembered version is still shown.
  State(clock_.Now() - hours(1), "v2.0.0");
  EXPECT_EQ(Check(), Notice("v2.0.0"));
  EXPECT_EQ(Requests(), 0u);
}

TEST_F(NoticeTest, TwentyFourHourRule) {
  SignIn();
  struct Case {
    std::string name;
    std::string state;  // "" for no file
    bool want_request;
    std::string want_notice_version;
  };
  const std::string now = base::FormatRFC3339(clock_.Now());
  auto at = [&](hours ago) { return base::FormatRFC3339(clock_.Now() - ago); };
  const std::vector<Case> cases = {
      {"no file", "", true, "v2.0.0"},
      {"fresh, other version", "lastChecked=" + at(hours(23)) + "\nlatestVersion=v1.5.0\n", false,
       "v1.5.0"},
      {"fresh, our version", "lastChecked=" + at(hours(1)) + "\nlatestVersion=v1.0.0\n", false, ""},
      {"exactly a day", "lastChecked=" + at(hours(24)) + "\nlatestVersion=v1.5.0\n", true,
       "v2.0.0"},
      {"stale", "lastChecked=" + at(hours(25)) + "\nlatestVersion=v1.0.0\n", true, "v2.0.0"},
      {"future time counts as fresh", "lastChecked=" + at(hours(-48)) + "\nlatestVersion=v1.5.0\n",
       false, "v1.5.0"},
      {"far future too", "lastChecked=9999-12-31T23:59:59Z\nlatestVersion=v1.5.0\n", false,
       "v1.5.0"},
      {"year one is stale", "lastChecked=0001-01-01T00:00:00Z\nlatestVersion=v1.5.0\n", true,
       "v2.0.0"},
      {"bad time", "lastChecked=soon\nlatestVersion=v1.5.0\n", true, "v2.0.0"},
      {"version only", "latestVersion=v1.5.0\n", true, "v2.0.0"},
      {"fresh but no version", "lastChecked=" + now + "\nlatestVersion=\n", true, "v2.0.0"},
  };
  for (const Case& c : cases) {
    ::unlink(StatePath().c_str());
    if (!c.state.empty()) testing_support::WriteFile(StatePath(), c.state);
    const size_t before = Requests();
    const std::string printed = Check();
    EXPECT_EQ(Requests() - before, c.want_request ? 1u : 0u) << c.name;
    EXPECT_EQ(printed, c.want_notice_version.empty() ? "" : Notice(c.want_notice_version))
        << c.name;
    const std::string want_state =
        c.want_request ? "lastChecked=" + now + "\nlatestVersion=v2.0.0\n" : c.state;
    EXPECT_EQ(testing_support::ReadFile(StatePath()), want_state) << c.name;
  }
  EXPECT_EQ(srv_.last().get("Authorization"), "Bearer tk");
}

TEST_F(NoticeTest, NothingRememberedWithoutARelease) {
  SignIn();
  status_ = 404;
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Requests(), 2u);  // every command asks again
  EXPECT_EQ(testing_support::ReadFile(StatePath()), "");

  status_ = 200;
  latest_ = "";  // remembered as empty: no notice, and the next command asks again
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(testing_support::ReadFile(StatePath()),
            "lastChecked=" + base::FormatRFC3339(clock_.Now()) + "\nlatestVersion=\n");
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Requests(), 4u);
}

TEST_F(NoticeTest, ASavedTokenThatCannotBeSentStaysHomeQuietly) {
  testing_support::WriteFile(dir_.file("config.yaml"),
                             "server: " + srv_.url() + "\ntoken: \"tk\\r\\nX-Injected: 1\"\n");
  EXPECT_EQ(Check(), "");
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(testing_support::ReadFile(StatePath()), "");
}

TEST(Nudge, ATerminalSeesTheServersControlCharactersEscaped) {
  base::StringWriter tty(/*terminal=*/true), pipe;
  cmd::maybePrintNudge(tty, "v2\x1b]0;owned\x07", "v1");
  cmd::maybePrintNudge(pipe, "v2\x1b]0;owned\x07", "v1");
  const std::string rest = " (you're on v1). Run `oxlen-console upgrade`.\n\n";
  EXPECT_EQ(tty.str(), "⚡ A new oxlen-console CLI is available: v2\\x1b]0;owned\\a" + rest);
  EXPECT_EQ(pipe.str(), "⚡ A new oxlen-console CLI is available: v2\x1b]0;owned\x07" + rest);
}

TEST_F(NoticeTest, UnansweredRequestEndsQuietly) {
  testing_support::RawServer silent("");  // accepts and never answers
  testing_support::WriteFile(dir_.file("config.yaml"), "server: " + silent.url() + "\ntoken: tk\n");
  // The request's context ends once the request has reached the server, as its time limit would.
  const base::Context ctx = base::Context().WithCancel();
  std::thread ender([&] {
    while (silent.accepted() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ctx.Cancel();
  });
  EXPECT_EQ(Check("v1.0.0", ctx), "");
  ender.join();
  EXPECT_EQ(testing_support::ReadFile(StatePath()), "");
}

// The check's time limit holds with a name lookup that gets no answer, and nothing waits for the
// lookup afterwards.
TEST_F(NoticeTest, SilentNameLookupEndsQuietlyAtTheLimit) {
  if (!testing_support::InPrivateNamespaces()) {
    // Unbounded, the lookup would last the resolver's minutes.
    testing_support::RerunInPrivateNamespaces(std::chrono::seconds(90));
    return;
  }
  testing_support::WriteFile(dir_.file("config.yaml"),
                             "server: http://notice.oxlen.test\ntoken: tk\n");
  EXPECT_EQ(Check("v1.0.0", {}, std::chrono::milliseconds(300)), "");
  EXPECT_EQ(testing_support::ReadFile(StatePath()), "");
}

// "domain list" and "auth logout" waited for ever on a state file that is a FIFO: the check reads
// and writes only a regular file, and skips anything else silently.
TEST_F(NoticeTest, AStateFileThatIsAFifoIsSkipped) {
  SignIn();
  ASSERT_EQ(::mkfifo(StatePath().c_str(), 0600), 0);
  std::string printed;
  EXPECT_TRUE(testing_support::FinishesWithoutWaitingOn(StatePath(), [&] { printed = Check(); }));
  EXPECT_EQ(printed, Notice("v2.0.0"));
  EXPECT_EQ(Requests(), 1u);  // nothing remembered: read as no file
  struct stat st;
  ASSERT_EQ(::lstat(StatePath().c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(NoticeTest, StateFileFollowsTheConfigPath) {
  cmd::Session s;
  s.config_path = dir_.file("nested/dir/my-config.yaml");
  auto state_dir = cmd::nudgeStateDir(s);
  ASSERT_TRUE(state_dir.ok());
  EXPECT_EQ(*state_dir, dir_.file("nested/dir"));
  s.config_path = base::errorf("resolve home dir: $HOME is not defined");
  state_dir = cmd::nudgeStateDir(s);
  ASSERT_FALSE(state_dir.ok());
  EXPECT_EQ(state_dir.error().message(), "resolve home dir: $HOME is not defined");
}

// The root's hook: the notice reaches the error stream before the command's output, and exempt
// commands make no request.
TEST_F(NoticeTest, ThroughTheTree) {
  SignIn();
  latest_ = "v99.0.0";  // differs from the version this build carries
  cmd::Session session = Session();
  session.clock = &base::SystemClock();
  auto root = cmd::NewRoot(session);
  base::StringWriter out, err;
  root->SetOut(&out);
  root->SetErr(&err);
  ASSERT_FALSE(root->Execute({"version"}));
  EXPECT_EQ(Requests(), 0u);
  ASSERT_FALSE(root->Execute({"auth", "logout"}));
  EXPECT_EQ(Requests(), 1u);
  EXPECT_EQ(err.str().rfind("⚡ A new oxlen-console CLI is available: v99.0.0 (you're on ", 0), 0u)
      << err.str();
  EXPECT_EQ(err.str().substr(err.str().size() - 2), "\n\n");
  EXPECT_NE(testing_support::ReadFile(StatePath()).find("latestVersion=v99.0.0\n"),
            std::string::npos);
}

}  // namespace
