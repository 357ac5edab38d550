/*
 * Hands buffered text on, or discards it after a failed write.
 */
#include "base/chunked_writer.h"

namespace base {

void ChunkedWriter::Drain() {
  if (!err_ && !buf_.empty()) err_ = dest_.Write(buf_);
  buf_.clear();
}

}  // namespace base
