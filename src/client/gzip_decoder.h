// Decoding a gzip-encoded response body as it is read: the compressed bytes stay in the
// transfer's bounded buffer and are inflated straight into the reader's buffer, so that memory
// stays at zlib's window however far a small body expands.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace client {

class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Inflates from |*in| into |out| (at most |n| bytes), dropping from |*in| what it used, and
  // returns the number of bytes written: 0 once |*in| is used up and nothing is pending. Members
  // that follow each other decode as one stream. Fails, and keeps failing, on bytes that are no
  // gzip ("gzip: incorrect header check", "gzip: invalid distance too far back", ...), once the
  // bytes decoded before them are handed out: the split of the input changes nothing.
  base::Result<size_t> Decode(std::string_view* in, char* out, size_t n);
  // True when decoded bytes (the last Decode filled |out|) or a fault may be waiting without more
  // input: the next Decode hands them out.
  bool HasPending() const { return pending_; }
  // True when the body may end here: nothing came yet, or the last member is complete.
  bool Complete() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool pending_ = false;
};

}  // namespace client
