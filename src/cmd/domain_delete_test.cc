// domain delete and its confirmation prompt.
#include "cmd/domain_delete.h"

#include "base/utf8.h"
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

// A person may type any number of blanks around the answer; a line decided as no is read no
// further, so endless input ends the prompt at once.
TEST(Confirm, BlanksOfAnyLengthAndAnEarlyNo) {
  const std::string blanks(5000, ' ');
  // Blanks of every width: ASCII, U+00A0 (two bytes), U+3000 (three), repeated over 64 KiB, far
  // more than one read brings.
  std::string wide;
  while (wide.size() < (size_t{64} << 10)) wide += " \t\r\v\f\u00a0\u3000\u2028\u1680";
  struct Case {
    std::string input;
    size_t step;  // bytes per read, so that runes and words fall across reads
    bool want;
    size_t consumed;  // bytes read at most
  } cases[] = {
      {blanks + "yes\n", 4096, true, 5004},
      {"yes" + blanks + "\n", 4096, true, 5004},
      {blanks + "Y" + blanks + "\nno\n", 4096, true, SIZE_MAX},
      {wide + "yEs" + wide + "\n", 3, true, SIZE_MAX},
      {wide + "y" + wide, 4096, true, SIZE_MAX},
      {"yes" + blanks + "no\n", 1, false, 5004},   // stops at the "n"
      {"ye" + blanks + "s\n", 1, false, 3},        // "ye" ended by a blank
      {blanks + "yess" + blanks, 1, false, 5004},  // the fourth letter
      {blanks + "x" + blanks + "yes\n", 1, false, 5001},
      {wide + "\u00ffes\n", 1, false, wide.size() + 2},  // a letter beyond ASCII
      {"y\xff\n", 1, false, 2},                          // an invalid byte
      {"y\xc2\n", 1, false, 3},                          // a rune cut by the line feed
      {"y\xe3\x80", 1, false, SIZE_MAX},                 // or by the end of input
      {"\xf0\x9f\x98\x80", 1, false, 1},                 // no blank takes four bytes
  };
  for (const Case& c : cases) {
    base::StringWriter out;
    TrickleReader in(c.input, c.step);
    auto r = cmd::confirm(out, in, "? ");
    ASSERT_TRUE(r.ok()) << c.input.size();
    EXPECT_EQ(*r, c.want) << base::GoQuote(c.input.substr(0, 40)) << " " << c.input.size();
    EXPECT_LE(in.consumed(), c.consumed) << base::GoQuote(c.input.substr(0, 40));
  }
  base::StringWriter out;
  // Zero bytes like </dev/zero, ending only after 1 MiB (far more than a prompt may read) so that
  // a reader that does not stop fails instead of hanging.
  TrickleReader zeros(std::string(size_t{1} << 20, '\0'), TrickleReader::kAnyStep);
  auto r = cmd::confirm(out, zeros, "? ");
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(*r);
  EXPECT_LE(zeros.consumed(), 4096u);
}

TEST_F(DomainCmdTest, DeleteFlows) {
  answers_.domain = R"({"id":"d1","name":"we\"b\u0007"})";
  const std::string blanks(5000, ' ');
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string want_out;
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
      {{"domain", "delete", "d1"},
       "yes" + blanks + "\n",
       "Delete domain \"we\\\"b\\a\" (id=d1)? [y/N] Deleting we\"b\a (id=d1)\u2026\n",
       true},
      {{"domain", "delete", "d1"},
       blanks + "yes\n",
       "Delete domain \"we\\\"b\\a\" (id=d1)? [y/N] Deleting we\"b\a (id=d1)\u2026\n",
       true},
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
  base::StringWriter out;
  TrickleReader broken("", TrickleReader::kAnyStep, kReadError);
  const size_t before = DomainRequests().size();
  EXPECT_EQ(cmd::runDomainDelete({}, out, broken, session_, "d1", false).message(),
            "read /dev/stdin: i/o error");
  EXPECT_EQ(DomainRequests().size() - before, 1u);

  SaveConfig("server: " + server_.url() + "\n");
  EXPECT_EQ(Run({"domain", "delete", "d1", "-y"}),
            "not logged in; run `oxlen-console auth login` first");
}

}  // namespace
