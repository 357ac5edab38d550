#include "output/column_writer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "output/format.h"
#include "testing/sanitizers.h"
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

// The layout as the contract words it, cell by cell and block by block, for small texts.
std::string ReferenceLayout(const std::string& text) {
  struct Line {
    std::vector<std::string> cells;  // the last one is the unpadded text after the last tab
    char end;
  };
  std::vector<Line> lines;
  Line line{{""}, '\0'};
  for (char ch : text) {
    if (ch == '\t' || ch == '\v') {
      line.cells.emplace_back();
    } else if (ch == '\n' || ch == '\f') {
      line.end = ch;
      lines.push_back(line);
      line = Line{{""}, '\0'};
    } else {
      line.cells.back() += ch;
    }
  }
  // The text stops after an unended last line's final tab: that tab ends no padded cell.
  if (line.cells.size() > 1 && line.cells.back().empty()) line.cells.pop_back();
  if (line.cells.size() > 1 || !line.cells[0].empty()) lines.push_back(line);

  auto padded = [&](size_t l) { return lines[l].cells.size() - 1; };
  std::string out;
  for (size_t l = 0; l < lines.size(); l++) {
    for (size_t c = 0; c < padded(l); c++) {
      size_t first = l, last = l;
      while (first > 0 && lines[first - 1].end == '\n' && padded(first - 1) > c) --first;
      while (last + 1 < lines.size() && lines[last].end == '\n' && padded(last + 1) > c) ++last;
      size_t width = 0;
      for (size_t k = first; k <= last; k++) {
        width = std::max(width, base::RuneCount(lines[k].cells[c]));
      }
      out += lines[l].cells[c] + std::string(width + 2 - base::RuneCount(lines[l].cells[c]), ' ');
    }
    out += lines[l].cells.back();
    if (lines[l].end != '\0') out += '\n';
  }
  return out;
}

// Random texts of cells and separators, uneven lines, form feeds and unended last lines among
// them, laid out as the reference lays them out however the text is cut into writes.
TEST(ColumnWriter, LaysOutAsTheReference) {
  const std::string pieces[] = {"",     "a",         "bb", "web-1", "\xe6\x97\xa5\xe6\x9c\xac",
                                "\xff", "e\xcc\x81", " ",  "\t",    "\t",
                                "\t",   "\v",        "\n", "\n",    "\f"};
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; round++) {
    std::string text;
    for (size_t n = rng() % 60; n > 0; n--) text += pieces[rng() % std::size(pieces)];
    base::StringWriter w;
    ColumnWriter cw(w);
    for (size_t at = 0; at < text.size();) {
      const size_t n = std::min<size_t>(text.size() - at, rng() % 9);
      ASSERT_FALSE(cw.Write(text.substr(at, n)));
      at += n;
    }
    ASSERT_FALSE(cw.Flush());
    ASSERT_EQ(w.str(), ReferenceLayout(text)) << "round " << round << ": " << text;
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

// The address space this process holds now, in bytes (VmSize), or 0 when unknown.
rlim_t AddressSpaceInUse() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) << 10;
  }
  return 0;
}

// Takes everything and keeps nothing.
class DiscardingWriter : public base::Writer {
 public:
  base::Error Write(std::string_view) override { return base::Error(); }
};

// Lays out a table of |header| and rows made by |row| up to |text| bytes, with the address space
// allowed to grow by |growth| bytes; exits 0 when that was enough. Runs in a child process.
void LayOutWithinLimit(const std::string& header, std::string (*row)(size_t), size_t text,
                       rlim_t growth) {
  const rlim_t limit = AddressSpaceInUse() + growth;
  const rlimit rl{limit, limit};
  if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
  DiscardingWriter out;
  ColumnWriter cw(out);
  (void)cw.Write(header);  // only buffers: never fails
  for (size_t i = 0, size = 0; size < text; i++) {
    const std::string line = row(i);
    (void)cw.Write(line);
    size += line.size();
  }
  _exit(cw.Flush() ? 1 : 0);
}

// Tabs and line breaks inside cells cost their bytes and no more. Each text of 32 MiB is laid out
// in a child whose address space may grow by only 64 MiB: the text and little else fit, a width
// kept for every cell would not.
TEST(ColumnWriter, MemoryFollowsTheText) {
  if (testing_support::kSanitized)
    GTEST_SKIP() << "an address-space limit does not fit the sanitizers";
  const std::string header = "ID\tNAME\tNAMESPACE\tIMAGE\tPHASE\tURL\tAGE\n";
  struct Case {
    const char* name;
    std::string (*row)(size_t i);
  } cases[] = {
      {"a tab in each name",
       [](size_t i) { return "d" + std::to_string(i) + "\tapp\t1\tteam\tapp:1\tRunning\t\t3d\n"; }},
      {"a line break in each name",
       [](size_t i) { return "d" + std::to_string(i) + "\tapp\n1\tteam\tapp:1\tRunning\t\t3d\n"; }},
      {"0 to 159 tabs in each name",
       [](size_t i) {
         return "d\t" + std::string(i % 160, '\t') + "\tteam\tapp:1\tRunning\t\t3d\n";
       }},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(LayOutWithinLimit(header, c.row, size_t{32} << 20, rlim_t{64} << 20),
                ::testing::ExitedWithCode(0), "")
        << c.name;
  }
}

TEST(ColumnWriter, FlushReturnsTheWritersError) {
  testing_support::FailingWriter failing;
  ColumnWriter cw(failing);
  ASSERT_FALSE(cw.Write("a\tb\n"));
  EXPECT_EQ(cw.Flush().message(), failing.err.message());
}

}  // namespace
}  // namespace output
