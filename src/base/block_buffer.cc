#include "base/block_buffer.h"

#include <algorithm>
#include <cstring>

namespace base {

void BlockBuffer::Append(std::string_view data, size_t keep) {
  if (data.empty()) return;
  size_ += data.size();
  if (!blocks_.empty() && data.size() <= blocks_.back().capacity() - blocks_.back().size()) {
    blocks_.back().append(data);
    return;
  }
  // Start a block with the kept tail and |data|. One that outgrows a block gets twice what it
  // needs, so that a long run of small appends is copied only a few times.
  const size_t need = keep + data.size();
  std::string block;
  block.reserve(need <= kBlockSize ? kBlockSize : 2 * need);
  if (keep > 0) {
    std::string& old = blocks_.back();
    block.append(old, old.size() - keep, keep);
    old.resize(old.size() - keep);
    if (old.empty()) blocks_.pop_back();
  }
  block.append(data);
  blocks_.push_back(std::move(block));
}

std::string_view BlockBuffer::Tail(size_t n) const {
  if (n == 0) return {};
  const std::string& last = blocks_.back();
  return std::string_view(last).substr(last.size() - n);
}

void BlockBuffer::Clear() {
  blocks_.clear();
  blocks_.shrink_to_fit();
  size_ = 0;
}

Result<size_t> BlockBufferReader::Read(char* buf, size_t n) {
  while (block_ < blocks_.size() && pos_ == blocks_[block_].size()) {
    ++block_;
    pos_ = 0;
  }
  if (block_ == blocks_.size()) return size_t{0};
  const std::string& b = blocks_[block_];
  const size_t got = std::min(n, b.size() - pos_);
  std::memcpy(buf, b.data() + pos_, got);
  pos_ += got;
  return got;
}

}  // namespace base
