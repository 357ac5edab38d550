// Bytes held in large blocks, for data that is collected whole before it is used (a table's
// cells, a response body kept for a second reading).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/io.h"
#include "base/result.h"

namespace base {

// Appends bytes into blocks of a fixed size. Unlike a string grown by doubling, growing never
// copies what is held nor holds it twice, and memory follows the content. Not thread-safe.
class BlockBuffer {
 public:
  static constexpr size_t kBlockSize = 1 << 20;

  // Appends |data| within one block. The last |keep| bytes already held, which the previous
  // Append left in one block, are moved along when needed, so that Tail(keep + data.size()) is
  // one piece.
  void Append(std::string_view data, size_t keep = 0);

  // The last |n| bytes, which the last Append kept in one block.
  std::string_view Tail(size_t n) const;

  size_t size() const { return size_; }
  // The blocks in order; their concatenation is the content.
  const std::vector<std::string>& blocks() const { return blocks_; }
  // Drops the content and its memory.
  void Clear();

 private:
  std::vector<std::string> blocks_;
  size_t size_ = 0;
};

// Reads a BlockBuffer from its start; the buffer must outlive the reader and stay unchanged.
class BlockBufferReader : public Reader {
 public:
  explicit BlockBufferReader(const BlockBuffer& b) : blocks_(b.blocks()) {}
  Result<size_t> Read(char* buf, size_t n) override;

 private:
  const std::vector<std::string>& blocks_;
  size_t block_ = 0, pos_ = 0;
};

}  // namespace base
