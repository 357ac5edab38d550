// domain delete and its confirmation prompt.
#include "cmd/domain_delete.h"

#include "testing/domain_cmd_test.h"
#include "testing/readers.h"

namespace {

using testing_support::DomainCmdTest;
using testing_support::TrickleReader;

constexpr char kReadError[] = "read /dev/stdin: i/o error";

TEST(Confirm, Answers) {
  const char* yes[] = {"y\n",
                       "Y\n",
                       "yes\n",
                       "YES\n",
                       "Yes\n",
                       "  y  \n",
                       "yes\r\n",
                       "y",
                       "\ty\n",
                       "y\nno\n",
                       "\u00a0yes\u3000\n"};
  const char* no[] = {"\n", "n\n", "no\n", "ye\n", "yes please\n", "1\n", "", "\ny\n", "yy\n"};
  for (const char* answer : yes) {
    base::StringWriter out;
    base::StringReader in(answer);
    auto r = cmd::confirm(out, in, "Sure? ");
    ASSERT_TRUE(r.ok()) << answer;
    EXPECT_TRUE(*r) << answer;
    EXPECT_EQ(out.str(), "Sure? ");
  }
  for (const char* answer : no) {
    base::StringWriter out;
    base::StringReader in(answer);
    auto r = cmd::confirm(out, in, "Sure? ");
    ASSERT_TRUE(r.ok()) << answer;
    EXPECT_FALSE(*r) << answer;
  }
}

TEST(Confirm, ReadsOneLineInPieces) {
  base::StringWriter out;
  TrickleReader in(
      "ye"
      "s\nmore",
      2);
  auto r = cmd::confirm(out, in, "? ");
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(*r);
  EXPECT_EQ(in.reads(), 2);  // stops at the line feed

  TrickleReader broken("", TrickleReader::kAnyStep, kReadError);
  auto failed = cmd::confirm(out, broken, "? ");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "read /dev/stdin: i/o error");
}

// An answer line may hold 4096 bytes with its line feed; a longer one is a no, read no further
// than one byte past that, so endless input ends the prompt at once.
TEST(Confirm, LongLinesAreNo) {
  struct Case {
    std::string input;
    size_t step;
    bool want;
  } cases[] = {
      {"y" + std::string(4094, ' ') + "\nno\n", 4096, true},
      {std::string(4094, ' ') + "y\nno\n", 1000, true},
      {"y" + std::string(4095, ' '), 4096, true},
      {"y" + std::string(4095, ' ') + "\nyes\n", 4096, false},
      {std::string(4095, ' ') + "y\nyes\n", 3, false},
      {"y" + std::string(100000, ' ') + "\nyes\n", 4096, false},
  };
  for (const Case& c : cases) {
    base::StringWriter out;
    TrickleReader in(c.input, c.step);
    auto r = cmd::confirm(out, in, "? ");
    ASSERT_TRUE(r.ok()) << c.input.size();
    EXPECT_EQ(*r, c.want) << c.input.size();
  }
  base::StringWriter out;
  // Zero bytes like </dev/zero, ending only after 1 MiB (far more than a prompt may read) so that
  // a reader that does not stop fails instead of hanging.
  TrickleReader zeros(std::string(size_t{1} << 20, '\0'), TrickleReader::kAnyStep);
  auto r = cmd::confirm(out, zeros, "? ");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_LE(zeros.consumed(), 4097u);
}

TEST_F(DomainCmdTest, DeleteFlows) {
  answers_.domain = R"({"id":"d1","name":"we\"b\u0007"})";
  struct Case {
    std::vector<std::string> args;
    const char* input;
    const char* want_out;
    bool deleted;
  } cases[] = {
      {{"domain", "delete", "d1"},
       "y\n",
       "Delete domain \"we\\\"b\\a\" (id=d1)? [y/N] Deleting we\"b\a (id=d1)\u2026\n",
       true},
      {{"domain", "delete", "d1"},
       "no\n",
       "Delete domain \"we\\\"b\\a\" (id=d1)? [y/N] Aborted.\n",
       false},
      {{"domain", "delete", "d1"},
       "",
       "Delete domain \"we\\\"b\\a\" (id=d1)? [y/N] Aborted.\n",
       false},
      {{"domain", "delete", "d1", "--yes"}, "n\n", "Deleting we\"b\a (id=d1)\u2026\n", true},
      {{"domain", "delete", "-y", "d1"}, "", "Deleting we\"b\a (id=d1)\u2026\n", true},
  };
  for (const Case& c : cases) {
    const size_t before = DomainRequests().size();
    EXPECT_EQ(Run(c.args, c.input), "") << c.input;
    EXPECT_EQ(out(), c.want_out);
    auto seen = DomainRequests();
    ASSERT_EQ(seen.size() - before, c.deleted ? 2u : 1u) << c.input;
    EXPECT_EQ(seen[before].method + " " + seen[before].target, "GET /api/v1/domains/d1");
    if (c.deleted) {
      EXPECT_EQ(seen.back().method + " " + seen.back().target, "DELETE /api/v1/domains/d1");
      EXPECT_EQ(seen.back().body, "");
    }
  }
}

TEST_F(DomainCmdTest, DeleteFailures) {
  answers_.domain_status = 404;
  answers_.domain = R"({"error":"domain not found"})";
  EXPECT_EQ(Run({"domain", "delete", "d9", "--yes"}), "404 Not Found: domain not found");
  EXPECT_EQ(Run({"domain", "delete", "d9"}, "y\n"), "404 Not Found: domain not found");
  EXPECT_EQ(out(), "");  // no prompt for an unknown id
  answers_.domain_status = 200;
  answers_.domain = R"({"id":"d1","name":"web"})";
  answers_.change_status = 403;
  EXPECT_EQ(Run({"domain", "delete", "d1", "-y"}), "access denied");
  EXPECT_EQ(out(), "");
  EXPECT_EQ(Run({"domain", "delete", ""}), "id required");
  EXPECT_EQ(Run({"domain", "delete"}), "accepts 1 arg(s), received 0");

  // A failing read ends the command before anything is deleted.
  root_ = cmd::NewRoot();
  cli::Command* del = root_->FindChild("domain")->FindChild("delete");
  base::StringWriter out;
  TrickleReader broken("", TrickleReader::kAnyStep, kReadError);
  const size_t before = DomainRequests().size();
  EXPECT_EQ(cmd::runDomainDelete({}, out, broken, *del, "d1", false).message(),
            "read /dev/stdin: i/o error");
  EXPECT_EQ(DomainRequests().size() - before, 1u);

  SaveConfig("server: " + server_.url() + "\n");
  EXPECT_EQ(Run({"domain", "delete", "d1", "-y"}),
            "not logged in; run `oxlen-console auth login` first");
}

}  // namespace
