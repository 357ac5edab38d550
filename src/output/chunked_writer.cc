/*
 * Passes the buffered text on unless an earlier write failed, and empties the buffer either way,
 * so the first error is kept.
 */
#include "output/chunked_writer.h"

namespace output {

void ChunkedWriter::Drain() {
  if (!err_ && !buf_.empty()) err_ = dest_.Write(buf_);
  buf_.clear();
}

}  // namespace output
