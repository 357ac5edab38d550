/*
 * Checks the two halves of the output code: which texts ParseFormat accepts and how it words a
 * refusal, and what Render writes for each format. The Render tests collect output in memory to
 * compare it byte for byte, then switch to failing writers to see that errors come back unchanged.
 */
#include "output/format.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

#include "testing/writers.h"

namespace output {
namespace {

using base::Value;

// Blank text counts as no choice and gives the table. Case and surrounding white space do not
// matter.
TEST(ParseFormat, Texts) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "table"},
      {"   ", "table"},
      {"table", "table"},
      {"TaBlE", "table"},
      {" JSON ", "json"},
      {"\tjson\n", "json"},
      {"yaml", "yaml"},
      {"YML", "yaml"},
      {"\xC2\xA0yml\xE3\x80\x80", "yaml"},  // Unicode spaces are trimmed too
  };
  for (const auto& c : cases) {
    auto got = ParseFormat(c.in);
    ASSERT_TRUE(got.ok()) << c.in << ": " << got.error().message();
    EXPECT_EQ(*got, c.want) << c.in;
  }
}

// Only the ends are trimmed, so "ya ml" stays unknown. In the last case the tab, the quote and the
// invalid byte 0xff all appear escaped in the message.
TEST(ParseFormat, UnknownTextsQuoteTheInputAsReceived) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {" xml ", R"(unknown output format " xml " (want: table, json, yaml))"},
      {"jsonl", R"(unknown output format "jsonl" (want: table, json, yaml))"},
      {"ya ml", R"(unknown output format "ya ml" (want: table, json, yaml))"},
      {"\tx\"\xff", R"(unknown output format "\tx\"\xff" (want: table, json, yaml))"},
  };
  for (const auto& c : cases) {
    auto got = ParseFormat(c.in);
    ASSERT_FALSE(got.ok()) << c.in;
    EXPECT_EQ(got.error().message(), c.want);
  }
}

// One value and one table go through all three formats, each of which uses only its own part of
// the arguments.
TEST(Render, Formats) {
  Value v = Value::Record();
  v.append(Value::String("name"), Value::String("web & <api>"));
  const std::vector<std::string> header = {"NAME", "PHASE"};
  const std::vector<std::vector<std::string>> rows = {{"web", "Running"}, {"api-long", ""}};
  struct Case {
    std::string format, want;
  };
  const Case cases[] = {
      {"json", "{\n  \"name\": \"web \\u0026 \\u003capi\\u003e\"\n}\n"},
      {"yaml", "name: web & <api>\n"},
      {"table", "NAME      PHASE\nweb       Running\napi-long  \n"},
  };
  for (const auto& c : cases) {
    base::StringWriter w;
    ASSERT_FALSE(Render(w, c.format, v, header, rows)) << c.format;
    EXPECT_EQ(w.str(), c.want) << c.format;
  }
  base::StringWriter w;
  EXPECT_EQ(Render(w, "xml", v, header, rows).message(), "unknown format");
  // A refused format leaves the destination untouched.
  EXPECT_EQ(w.str(), "");
}

// Widths have to be taken after escaping. The first cell is 5 characters raw but 8 once its escape
// byte is written as \x1b, so the column is 10 wide; measuring the raw text would misalign the
// rows.
TEST(Render, TableCellsOnATerminalAreEscapedThenAligned) {
  const std::vector<std::string> header = {"NAME", "PHASE"};
  const std::vector<std::vector<std::string>> rows = {{"a\x1b[2J", "x\ty"}, {"b\nc", "ok"}};
  base::StringWriter tty(/*terminal=*/true), pipe;
  ASSERT_FALSE(Render(tty, kTable, Value(), header, rows));
  EXPECT_EQ(tty.str(), "NAME      PHASE\na\\x1b[2J  x\\ty\nb\\nc      ok\n");
  ASSERT_FALSE(Render(pipe, kTable, Value(), header, rows));
  // The writer that is not a terminal receives the escape byte raw.
  EXPECT_NE(pipe.str().find("a\x1b[2J"), std::string::npos) << pipe.str();
}

// Without rows the header is left out as well, and only the message is printed.
TEST(Render, TableWithoutRows) {
  base::StringWriter w;
  ASSERT_FALSE(Render(w, "table", Value(), {"ID", "NAME"}, {}));
  EXPECT_EQ(w.str(), "No resources found.\n");
}

// The failure has to surface in every format, whether the encoder writes directly or the table
// holds its text until the flush.
TEST(Render, ReturnsTheWritersError) {
  const std::vector<std::vector<std::string>> rows = {{"a", "b"}};
  for (const char* format : {"json", "yaml", "table"}) {
    testing_support::FailingWriter failing;
    EXPECT_EQ(Render(failing, format, Value::String("x"), {"A", "B"}, rows).message(),
              failing.err.message())
        << format;
  }
  // The message printed for an empty table is a write too, so its failure must be returned as
  // well.
  testing_support::FailingWriter failing;
  EXPECT_EQ(Render(failing, "table", Value(), {}, {}).message(), failing.err.message())
      << "no rows";

  // On Linux, opening /dev/full succeeds and every write to it fails with "no space left on
  // device", which tests the error of a real descriptor.
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  base::FdWriter full(fd, "/dev/full");
  for (const char* format : {"json", "yaml", "table"}) {
    EXPECT_EQ(Render(full, format, Value::String("x"), {"A", "B"}, rows).message(),
              "write /dev/full: no space left on device")
        << format;
  }
  close(fd);
}

// JSON has no NaN, so the encoder fails. The message arrives without an added prefix, and nothing
// has reached the writer by then.
TEST(Render, JSONEncodingErrorIsReturnedUnchanged) {
  base::StringWriter w;
  EXPECT_EQ(Render(w, "json", Value::Float(NAN), {}, {}).message(), "json: unsupported value: NaN");
  EXPECT_EQ(w.str(), "");
}

}  // namespace
}  // namespace output
