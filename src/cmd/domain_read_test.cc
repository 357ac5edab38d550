// domain list, get and status against a loopback console.
#include <fcntl.h>
#include <unistd.h>

#include "base/rfc3339.h"
#include "cmd/domain_list.h"
#include "testing/domain_cmd_test.h"
#include "testing/watchdog.h"
#include "testing/writers.h"

namespace {

using testing_support::DomainCmdTest;

// The second record leaves out phase and url and has an empty createdAt, so the table has to show
// blank cells and an age of "-".
constexpr char kTwoDomains[] =
    R"([{"id":"d1","name":"web","namespace":"apps","image":"nginx:1","phase":"Ready",)"
    R"("url":"https://web.example","createdAt":"2026-03-10T11:00:00Z"},)"
    R"({"id":"d22","name":"api-server","namespace":"ns","image":"img","createdAt":""}])";

TEST_F(DomainCmdTest, ListTableWithAgesFromTheClock) {
  answers_.list = kTwoDomains;
  // The clock stands 90 minutes after d1's createdAt, which the table shows as 1h: the part of an
  // hour is dropped, not rounded up.
  const base::FakeClock clock(*base::ParseRFC3339("2026-03-10T12:30:00Z"));
  session_.clock = &clock;
  root_ = cmd::NewRoot(session_);
  // runDomainList takes the command itself because the output format is read from its flags; left
  // unset here, they give the table.
  cli::Command* list = root_->FindChild("domain")->FindChild("list");
  base::StringWriter out;
  ASSERT_FALSE(cmd::runDomainList({}, out, session_, *list));
  // A column is as wide as its widest cell plus two spaces: "api-server" has 10 characters, so
  // NAME takes 12. Blank cells are padded too, which keeps the "-" of d22 under AGE.
  EXPECT_EQ(out.str(),
            "ID   NAME        NAMESPACE  IMAGE    PHASE  URL                  AGE\n"
            "d1   web         apps       nginx:1  Ready  https://web.example  1h\n"
            "d22  api-server  ns         img                                  -\n");
}

TEST_F(DomainCmdTest, ListFormats) {
  // An empty list prints a sentence only as a table. A null answer stays null in JSON but becomes
  // [] in YAML. " YML " shows that the format name is trimmed, matched in any case and has an
  // alias. In the last case, namespace, image and replicas appear although the answer lacks them,
  // while other absent fields are left out.
  struct Case {
    const char* list;
    std::vector<std::string> flags;
    const char* want;
  } cases[] = {
      {"[]", {}, "No resources found.\n"},
      {"[]", {"-o", "json"}, "[]\n"},
      {"null", {"-o", "json"}, "null\n"},
      {"null", {"-o", "yaml"}, "[]\n"},
      {"[]", {"--output", " YML "}, "[]\n"},
      {R"([{"id":"d1","name":"a<b"}])",
       {"-o", "json"},
       "[\n  {\n    \"id\": \"d1\",\n    \"name\": \"a\\u003cb\",\n    \"namespace\": \"\",\n"
       "    \"image\": \"\",\n    \"replicas\": 0\n  }\n]\n"},
  };
  for (const Case& c : cases) {
    answers_.list = c.list;
    std::vector<std::string> args = {"domain", "list"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(args), "") << c.list;
    EXPECT_EQ(out(), c.want) << c.list;
  }
  // The YAML form has every field under its lower-case name.
  answers_.list = R"([{"id":"d1","name":"web"}])";
  EXPECT_EQ(Run({"domain", "list", "-o", "yaml"}), "");
  EXPECT_NE(out().find("- id: d1\n  name: web\n"), std::string::npos) << out();
  // errormsg is the field that JSON calls "error"; YAML writes it even when it is empty.
  EXPECT_NE(out().find("  errormsg: \"\"\n"), std::string::npos) << out();
}

TEST_F(DomainCmdTest, ListJudgesTheOutputFlagAfterTheRequest) {
  EXPECT_EQ(Run({"domain", "list", "-o", "bogus"}),
            "unknown output format \"bogus\" (want: table, json, yaml)");
  // One recorded request proves that the bad format was not refused up front. This is an ASSERT
  // because the next lines index the first entry.
  ASSERT_EQ(DomainRequests().size(), 1u);
  EXPECT_EQ(DomainRequests()[0].target, "/api/v1/domains");
  EXPECT_EQ(DomainRequests()[0].get("Authorization"), "Bearer tok");
  EXPECT_EQ(out(), "");
}

TEST_F(DomainCmdTest, GetFormats) {
  answers_.domain = R"({"id":"d1","name":"web","spec":{"replicas":2}})";
  // YAML writes all the fields, with an absent status as {}, while the JSON below leaves out the
  // empty hostname, phase, status and the like. The spec passes through with its own keys.
  const std::string yaml =
      "id: d1\nname: web\nnamespace: \"\"\nimage: \"\"\nhostname: \"\"\nreplicas: 0\nphase: \"\"\n"
      "url: \"\"\nerrormsg: \"\"\nowner: \"\"\ncreatedat: \"\"\nspec:\n  replicas: 2\nstatus: {}\n";
  const std::string json =
      "{\n  \"id\": \"d1\",\n  \"name\": \"web\",\n  \"namespace\": \"\",\n  \"image\": \"\",\n"
      "  \"replicas\": 0,\n  \"spec\": {\n    \"replicas\": 2\n  }\n}\n";
  // A single domain has no table form, so no flag, "table" and an empty format all give YAML. want
  // refers to the strings above, which must therefore outlive the cases.
  struct Case {
    std::vector<std::string> flags;
    const std::string& want;
  } cases[] = {
      {{}, yaml},
      {{"-o", "table"}, yaml},
      {{"-o", ""}, yaml},
      {{"-o", "yaml"}, yaml},
      {{"-o", "json"}, json},
      {{"-o", " JSON "}, json},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"domain", "get", "d1"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    EXPECT_EQ(Run(args), "");
    // flags[1] is the format value; the case without flags has no such element, hence the test for
    // empty.
    EXPECT_EQ(out(), c.want) << (c.flags.empty() ? "" : c.flags[1]);
  }
  EXPECT_EQ(DomainRequests().back().target, "/api/v1/domains/d1");
}

TEST_F(DomainCmdTest, StatusSummary) {
  // Lines with an empty value are skipped, but REPLICAS is printed even for 0, so {} gives that
  // line alone. Values start at column 12, after the longest label, "NAMESPACE: ".
  struct Case {
    const char* status;
    const char* want;
  } cases[] = {
      {R"({"id":"d1","name":"web","namespace":"apps","phase":"Pending","replicas":0})",
       "ID:        d1\nNAME:      web\nNAMESPACE: apps\nPHASE:     Pending\nREPLICAS:  0\n"},
      {R"({"id":"d1","name":"web","namespace":"apps","phase":"Failed","url":"https://u",)"
       R"("replicas":3,"error":"image pull failed"})",
       "ID:        d1\nNAME:      web\nNAMESPACE: apps\nPHASE:     Failed\nURL:       https://u\n"
       "REPLICAS:  3\nERROR:     image pull failed\n"},
      {R"({})", "REPLICAS:  0\n"},
  };
  for (const Case& c : cases) {
    answers_.status = c.status;
    EXPECT_EQ(Run({"domain", "status", "d1"}), "");
    EXPECT_EQ(out(), c.want);
  }
  EXPECT_EQ(DomainRequests().back().target, "/api/v1/domains/d1/status");

  // In JSON an empty phase and an absent namespace are still written, while url and error are left
  // out. The YAML run below reads the same answer and writes all seven fields.
  answers_.status = R"({"id":"d1","name":"web","phase":""})";
  EXPECT_EQ(Run({"domain", "status", "d1", "-o", "json"}), "");
  EXPECT_EQ(
      out(),
      "{\n  \"id\": \"d1\",\n  \"name\": \"web\",\n  \"namespace\": \"\",\n  \"phase\": \"\",\n"
      "  \"replicas\": 0\n}\n");
  EXPECT_EQ(Run({"domain", "status", "d1", "-o", "yaml"}), "");
  EXPECT_EQ(out(),
            "id: d1\nname: web\nnamespace: \"\"\nphase: \"\"\nurl: \"\"\nerrormsg: \"\"\n"
            "replicas: 0\n");
}

TEST_F(DomainCmdTest, ReadFailures) {
  answers_.domain_status = 404;
  answers_.domain = R"({"error":"domain not found"})";
  // get and status have separate answer bodies, so both need the error text; the one domain_status
  // covers both commands.
  answers_.status = answers_.domain;
  // The "xml" case shows the order of the checks: the server's 404 is reported before the unknown
  // format is noticed.
  struct Case {
    std::vector<std::string> args;
    const char* want;
  } cases[] = {
      {{"domain", "get", "d9"}, "404 Not Found: domain not found"},
      {{"domain", "status", "d9"}, "404 Not Found: domain not found"},
      {{"domain", "status", "d9", "-o", "xml"}, "404 Not Found: domain not found"},
      {{"domain", "get"}, "accepts 1 arg(s), received 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.args), c.want);

  // An empty id fails before the login check and without a request.
  SaveConfig("server: http://127.0.0.1:1\n");
  const size_t before = DomainRequests().size();
  // The saved config has no token, so these would read "not logged in" if the login check came
  // first, as it does for list below.
  EXPECT_EQ(Run({"domain", "get", ""}), "id required");
  EXPECT_EQ(Run({"domain", "status", ""}), "id required");
  EXPECT_EQ(Run({"domain", "list"}), "not logged in; run `oxlen-console auth login` first");
  EXPECT_EQ(DomainRequests().size(), before);
}

// A console whose answers never end after their JSON value: each command ends once it has the
// value or its error, well before the 30-second limit of its requests.
TEST_F(DomainCmdTest, ReadsEndOnceTheAnswerIsKnown) {
  answers_.hold_open = true;
  answers_.list = kTwoDomains;
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* want;  // the error text; empty: success
  } cases[] = {
      {{"domain", "list"}, 200, ""},
      {{"domain", "list", "-o", "json"}, 200, ""},
      {{"domain", "get", "d1"}, 200, ""},
      {{"domain", "status", "d1"}, 200, ""},
      {{"domain", "get", "d9"}, 404, "404 Not Found: domain not found"},
  };
  for (const Case& c : cases) {
    answers_.domain_status = c.status;
    // The failing case has to stay last: it overwrites answers_.domain, and a later get would
    // receive that body.
    if (c.status != 200) answers_.domain = R"({"error":"domain not found"})";
    // This text matches no expected value, so a command that never returns also fails the
    // comparison below.
    std::string err = "(not returned)";
    EXPECT_TRUE(
        testing_support::FinishesWithin(std::chrono::seconds(20), [&] { err = Run(c.args); }))
        << c.args[1] << ": waited for the rest of the answer";
    EXPECT_EQ(err, c.want) << c.args[1];
    if (c.status == 200) {
      EXPECT_NE(out(), "") << c.args[1];
    }
  }
}

// A front on another port of the same host that redirects every request to the console: the
// commands follow it with their token.
TEST_F(DomainCmdTest, ReadsFollowAFrontOfTheSameHost) {
  testing_support::HttpServer front;
  front.server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    res.status = 301;
    // req.target carries the path with its query, so the console sees the request as it was first
    // sent.
    res.set_header("Location", server_.url() + req.target);
  });
  SaveConfig("server: " + front.url() + "\ntoken: tok\n");
  answers_.list = kTwoDomains;
  EXPECT_EQ(Run({"domain", "list", "-o", "json"}), "");
  EXPECT_NE(out().find("\"id\": \"d22\""), std::string::npos) << out();
  EXPECT_EQ(Run({"domain", "get", "d1"}), "");
  EXPECT_EQ(out().rfind("id: d1\n", 0), 0u) << out();
  // Only requests that reached the console are counted, so two entries mean that each command was
  // redirected once and arrived with its token.
  const auto seen = DomainRequests();
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& r : seen) EXPECT_EQ(r.get("Authorization"), "Bearer tok") << r.target;
}

TEST_F(DomainCmdTest, WriteFailuresEndTheCommand) {
  answers_.list = kTwoDomains;
  // The writer's own text must come back unchanged, with no prefix, from the table, JSON, YAML and
  // summary outputs alike.
  testing_support::FailingWriter failing("disk on fire");
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"domain", "list"},
           {"domain", "list", "-o", "json"},
           {"domain", "get", "d1"},
           {"domain", "status", "d1"},
           {"domain", "status", "d1", "-o", "yaml"},
       }) {
    EXPECT_EQ(Run(args, "", &failing), "disk on fire") << args[1];
  }

  // On Linux, /dev/full opens normally but fails each write with "no space left on device", which
  // tests a real system error rather than a simulated one.
  const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  base::FdWriter full(fd, "/dev/full");
  // The output is only a few short lines, so even an error that shows up at a final flush has to
  // reach the command's result.
  EXPECT_EQ(Run({"domain", "status", "d1"}, "", &full), "write /dev/full: no space left on device");
  EXPECT_EQ(Run({"domain", "list"}, "", &full), "write /dev/full: no space left on device");
  close(fd);
}

}  // namespace
