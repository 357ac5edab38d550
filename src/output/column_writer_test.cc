#include "output/column_writer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "output/format.h"
#include "testing/vectors.h"
#include "testing/writers.h"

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
      {"nested blocks", "a\tb\tc\naaaa\tbbbbb\tc\nx\ty\n",
       "a     b      c\naaaa  bbbbb  c\nx     y\n"},
      {"a line break inside a row splits its blocks", "A\tB\tC\n1\tline1\nline2\t3\nxx\tyy\tzz\n",
       "A      B  C\n1      line1\nline2  3\nxx     yy  zz\n"},
      {"each run up to a form feed has its own widths", "aa\tb\tc\nx\ty\fzzzz\tw\tv\n\tq\n",
       "aa  b  c\nx   y\nzzzz  w  v\n      q\n"},
      {"an empty last cell after a tab is padded", "a\tb\t\nccc\td\t\n", "a    b  \nccc  d  \n"},
      {"an unended line's trailing tab adds no cell", "a\tb\nccc\td\t", "a    b\nccc  d"},
  };
  for (const auto& c : cases) {
    base::StringWriter w;
    ColumnWriter cw(w);
    ASSERT_FALSE(cw.Write(c.in));
    ASSERT_FALSE(cw.Flush());
    EXPECT_EQ(w.str(), c.want) << c.name;
  }
}

// Tables whose lines all have the same cells are laid out as they arrive; a form feed at the
// end makes the writer lay out the same lines cell by cell. Both must agree (the form feed
// adds one line end), however the text is cut into writes.
TEST(ColumnWriter, UniformTablesAsLaidOutCellByCell) {
  const std::string pieces[] = {"",     "a",         "bb", "web-1", "\xe6\x97\xa5\xe6\x9c\xac",
                                "\xff", "e\xcc\x81", " "};
  std::mt19937 rng(7);
  for (int round = 0; round < 300; round++) {
    const size_t columns = 1 + rng() % 6, lines = rng() % 40;
    std::string text;
    for (size_t l = 0; l < lines; l++) {
      for (size_t c = 0; c < columns; c++) {
        for (size_t n = rng() % 4; n > 0; n--) text += pieces[rng() % std::size(pieces)];
        text += c + 1 < columns ? (rng() % 5 ? '\t' : '\v') : '\n';
      }
    }
    base::StringWriter uniform, cell_by_cell;
    ColumnWriter a(uniform), b(cell_by_cell);
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min<size_t>(text.size() - at, rng() % 9);
      ASSERT_FALSE(a.Write(text.substr(at, n)));
      at += n;
    }
    ASSERT_FALSE(b.Write(text + "\f"));
    ASSERT_FALSE(a.Flush());
    ASSERT_FALSE(b.Flush());
    EXPECT_EQ(uniform.str() + "\n", cell_by_cell.str()) << "round " << round;
  }
}

// Counts the writes that reach the destination.
class CountingWriter : public base::Writer {
 public:
  base::Error Write(std::string_view data) override {
    sizes.push_back(data.size());
    all.append(data);
    return base::Error();
  }
  std::vector<size_t> sizes;
  std::string all;
};

TEST(ColumnWriter, LargeTablesGoOutInChunks) {
  CountingWriter w;
  ColumnWriter cw(w);
  std::string want;
  for (int i = 0; i < 20000; i++) {
    const std::string id = std::to_string(i);
    ASSERT_FALSE(cw.Write("d" + id + "\tapp\t" + id + "\n"));
    want += "d" + id + std::string(7 - id.size(), ' ') + "app  " + id + "\n";
  }
  EXPECT_TRUE(w.sizes.empty());
  ASSERT_FALSE(cw.Flush());
  EXPECT_EQ(w.all, want);
  EXPECT_GT(w.sizes.size(), 3u);
  for (size_t n : w.sizes) EXPECT_LE(n, 65 * 1024u);
}

TEST(ColumnWriter, FlushReturnsTheWritersError) {
  testing_support::FailingWriter failing;
  ColumnWriter cw(failing);
  ASSERT_FALSE(cw.Write("a\tb\n"));
  EXPECT_EQ(cw.Flush().message(), failing.err.message());
}

}  // namespace
}  // namespace output
