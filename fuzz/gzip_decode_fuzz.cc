// Fuzz target: any bytes decoded as a gzip body, in one piece or fed and drained a few bytes at a
// time (the first input byte picks the sizes), give the same bytes and then the same error, never
// more than each read asked for, and never crash. Decoding stops after 1 MiB, as a cap would.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/gzip_decoder.h"

namespace {

constexpr size_t kCap = 1 << 20;

struct Outcome {
  std::string bytes;
  std::string error;
  bool complete = false;
};

Outcome Decode(std::string_view input, size_t in_step, size_t out_step) {
  client::GzipDecoder d;
  Outcome o;
  std::string buf(out_step, '\0');
  size_t at = 0;
  while (o.bytes.size() < kCap) {
    std::string_view piece = input.substr(at, in_step);
    const size_t given = piece.size();
    auto n = d.Decode(&piece, buf.data(), buf.size());
    if (!n.ok()) {
      o.error = n.error().message();
      return o;
    }
    if (*n > buf.size()) abort();
    o.bytes.append(buf.data(), *n);
    at += given - piece.size();
    if (*n == 0 && piece.size() == given && !d.HasPending()) {
      if (at >= input.size()) break;  // all fed, nothing more comes out
      if (given > 0) abort();         // input offered, none taken, nothing out: stuck
    }
  }
  if (o.bytes.size() > kCap) o.bytes.resize(kCap);
  o.complete = d.Complete();
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t in_step = 1 + (data[0] & 15);
  const size_t out_step = 1 + (data[0] >> 4) * 37;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const Outcome whole = Decode(input, input.size() + 1, 1 << 16);
  const Outcome stepped = Decode(input, in_step, out_step);
  // Both reach the cap, with the same bytes before it, or neither does.
  if ((whole.bytes.size() >= kCap) != (stepped.bytes.size() >= kCap)) abort();
  if (whole.bytes.size() >= kCap) {
    if (whole.bytes.compare(0, kCap, stepped.bytes, 0, kCap) != 0) abort();
    return 0;
  }
  if (whole.bytes != stepped.bytes || whole.error != stepped.error) abort();
  if (whole.error.empty() && whole.complete != stepped.complete) abort();
  if (!whole.error.empty() && whole.error.rfind("gzip: ", 0) != 0 &&
      whole.error != "out of memory") {
    abort();
  }
  return 0;
}
