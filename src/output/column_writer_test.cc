#include "output/column_writer.h"

#include <gtest/gtest.h>

#include "output/format.h"
#include "output/test_values.h"
#include "testing/vectors.h"

namespace output {
namespace {

TEST(Table, Vectors) {
  for (const auto& c : testing_support::LoadVectors("tabwriter.jsonl")) {
    const auto header = c["input"]["header"].get<std::vector<std::string>>();
    const auto rows = c["input"]["rows"].get<std::vector<std::vector<std::string>>>();
    base::StringWriter w;
    ASSERT_FALSE(Render(w, "table", base::Value(), header, rows)) << c["note"];
    EXPECT_EQ(w.str(), c["output"].get<std::string>()) << c["note"];
  }
}

TEST(ColumnWriter, WritesOnlyOnFlush) {
  base::StringWriter w;
  ColumnWriter cw(w);
  ASSERT_FALSE(cw.Write("a\tbb\tc\n"));
  ASSERT_FALSE(cw.Write("ccc\td"));  // last line without a line end; split across writes
  ASSERT_FALSE(cw.Write("\te"));
  EXPECT_EQ(w.str(), "");
  ASSERT_FALSE(cw.Flush());
  EXPECT_EQ(w.str(), "a    bb  c\nccc  d   e");
  w.clear();
  ASSERT_FALSE(cw.Flush());
  EXPECT_EQ(w.str(), "") << "a flushed writer starts empty";
}

TEST(ColumnWriter, LayoutCases) {
  struct Case {
    const char* name;
    std::string in, want;
  };
  const Case cases[] = {
      {"widths count runes", "日本語\tx\nabcd\ty\n", "日本語   x\nabcd  y\n"},
      {"invalid bytes count one each", "\xff\xfe\tx\nabc\ty\n", "\xff\xfe   x\nabc  y\n"},
      {"vertical tab ends a cell", "a\vb\nccc\vd\n", "a    b\nccc  d\n"},
      {"form feed ends the column blocks", "a\tb\n\fccc\td\n", "a  b\n\nccc  d\n"},
      {"nested blocks", "a\tb\tc\naaaa\tbbbbb\tc\nx\ty\n", "a     b      c\naaaa  bbbbb  c\nx     y\n"},
  };
  for (const auto& c : cases) {
    base::StringWriter w;
    ColumnWriter cw(w);
    ASSERT_FALSE(cw.Write(c.in));
    ASSERT_FALSE(cw.Flush());
    EXPECT_EQ(w.str(), c.want) << c.name;
  }
}

TEST(ColumnWriter, FlushReturnsTheWritersError) {
  output_test::FailingWriter failing;
  ColumnWriter cw(failing);
  ASSERT_FALSE(cw.Write("a\tb\n"));
  EXPECT_EQ(cw.Flush().message(), failing.err.message());
}

}  // namespace
}  // namespace output
