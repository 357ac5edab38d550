#include "base/block_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

std::string ReadAll(const BlockBuffer& b, size_t step) {
  BlockBufferReader r(b);
  std::string out, buf(step, '\0');
  for (;;) {
    Result<size_t> n = r.Read(buf.data(), step);
    EXPECT_TRUE(n.ok());
    if (!n.ok() || *n == 0) return out;
    out.append(buf, 0, *n);
  }
}

// Lines appended in pieces, keeping each line's start: every line ends up whole in one block,
// also where lines cross a block's end or outgrow a block.
TEST(BlockBufferTest, KeptTailsStayWhole) {
  BlockBuffer b;
  std::string all, line;
  for (int i = 0; all.size() < 3 * BlockBuffer::kBlockSize; i++) {
    // Mostly short lines, now and then one longer than a block, written in small pieces.
    const size_t length = i % 997 == 0 ? BlockBuffer::kBlockSize + 12345 : 10 + i % 300;
    for (size_t done = 0; done < length;) {
      const std::string piece(std::min<size_t>(length - done, 4000),
                              static_cast<char>('a' + i % 26));
      b.Append(piece, line.size());
      line += piece;
      done += piece.size();
      ASSERT_EQ(b.Tail(line.size()), line) << "line " << i;
    }
    b.Append("\n", line.size());
    all += line + "\n";
    line.clear();
  }
  EXPECT_EQ(b.size(), all.size());
  ASSERT_GE(b.blocks().size(), 3u);
  for (size_t i = 0; i < b.blocks().size(); i++) {
    EXPECT_FALSE(b.blocks()[i].empty()) << i;
    EXPECT_EQ(b.blocks()[i].back(), '\n') << "block " << i << " ends inside a line";
  }
  EXPECT_EQ(ReadAll(b, 7777), all);
}

TEST(BlockBufferTest, ReadsBackWhatWasAppended) {
  BlockBuffer b;
  EXPECT_EQ(ReadAll(b, 100), "");
  std::string all;
  for (size_t size : {size_t{0}, size_t{5}, 3 * BlockBuffer::kBlockSize, size_t{1}, size_t{16384},
                      BlockBuffer::kBlockSize - 3, size_t{70000}}) {
    std::string piece(size, '\0');
    for (size_t i = 0; i < size; i++) piece[i] = static_cast<char>(all.size() + i);
    b.Append(piece);
    all += piece;
  }
  EXPECT_EQ(b.size(), all.size());
  for (size_t step : {size_t{1} << 20, size_t{16384}, size_t{333}}) {
    EXPECT_TRUE(ReadAll(b, step) == all) << step;
  }
  b.Clear();
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(ReadAll(b, 100), "");
}

}  // namespace
}  // namespace base
