// Fuzz target: any error body, delivered whole or a few bytes per read, gives a text that starts
// with the status, never reads past 4096 bytes and never crashes. The split changes nothing but
// where the reading may stop: a reading that stopped early on a message gives what the bytes up
// to there give when they are the whole body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/io.h"
#include "client/server_error.h"

namespace {

// Hands out at most |step| bytes per Read and counts what was taken.
class SteppedReader : public base::Reader {
 public:
  SteppedReader(std::string data, size_t step) : data_(std::move(data)), step_(step) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min({n, step_, data_.size() - pos_});
    data_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }
  size_t taken() const { return pos_; }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string status = "502 Bad Gateway";
  SteppedReader whole(body, body.size() + 1);
  SteppedReader trickle(body, 3);
  const std::string a = client::readServerError(status, whole).message();
  const std::string b = client::readServerError(status, trickle).message();
  if (trickle.taken() == whole.taken()) {
    if (a != b) abort();
  } else {
    SteppedReader prefix(body.substr(0, trickle.taken()), body.size() + 1);
    if (client::readServerError(status, prefix).message() != b || b == status) abort();
  }
  if (a.compare(0, status.size(), status) != 0) abort();
  // A JSON message may be up to three times its bytes: each bad byte becomes U+FFFD.
  if (a.size() > status.size() + 2 + 3 * client::kServerErrorLimit) abort();
  if (whole.taken() > client::kServerErrorLimit) abort();
  return 0;
}
