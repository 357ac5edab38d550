// Fuzz target: the delete prompt's answer, decided byte by byte as it arrives, is the answer its
// whole first line gives when trimmed of white space and lower-cased ("y" or "yes"), whatever
// the bytes and however the reads cut them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/utf8.h"
#include "cmd/domain_delete.h"

namespace {

// Hands out the input |step| bytes per read.
class SteppedReader : public base::Reader {
 public:
  SteppedReader(std::string data, size_t step) : data_(std::move(data)), step_(step) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    const size_t k = std::min({n, step_, data_.size() - pos_});
    data_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
};

}  // namespace

// Input: one byte for the read size (1 to 256), then the answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string line = input.substr(0, input.find('\n'));
  const std::string answer = base::LowerASCII(base::TrimSpace(line));
  const bool want = answer == "y" || answer == "yes";

  base::StringWriter out;
  SteppedReader in(input, size_t{data[0]} + 1);
  auto got = cmd::confirm(out, in, "? ");
  if (!got.ok() || *got != want) std::abort();
  return 0;
}
