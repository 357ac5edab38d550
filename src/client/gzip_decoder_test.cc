/*
 * Feeds gzip data to GzipDecoder in pieces and reads of chosen sizes, and checks that the split
 * changes neither the bytes nor the error. DecodeAll runs one decoder to the end of its input or
 * to its first fault. The tests compare what it gathered with the text they compressed.
 */
#include "client/gzip_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "devconsole/http_gzip.h"

namespace client {
namespace {

struct Decoded {
  std::string bytes;
  std::string error;
  bool complete = false;
};

// Decodes |in| fed |in_step| bytes at a time into reads of |out_step| bytes.
Decoded DecodeAll(const std::string& in, size_t in_step, size_t out_step) {
  GzipDecoder d;
  Decoded got;
  std::string buf(out_step, '\0');
  for (size_t at = 0; at < in.size() || d.HasPending();) {
    std::string_view piece(in.data() + at, std::min(in_step, in.size() - at));
    // Decode strips what it used from |piece|, so the length is kept here to move |at| on
    // afterwards.
    const size_t before = piece.size();
    // A full |buf| can leave input unused or output pending, so the same piece is offered again
    // until neither remains.
    do {
      auto n = d.Decode(&piece, buf.data(), buf.size());
      if (!n.ok()) {
        got.error = n.error().message();
        // The bytes decoded before the fault stay in |got|, and complete stays false.
        return got;
      }
      got.bytes.append(buf.data(), *n);
      if (*n == 0 && piece.empty()) break;
    } while (!piece.empty() || d.HasPending());
    at += before;
  }
  got.complete = d.Complete();
  return got;
}

TEST(GzipDecoder, DecodesWhateverTheSplit) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919) + "\n";
  const std::string gz = devconsole::Gzip(text);
  for (size_t in_step : {size_t{1}, size_t{13}, size_t{4096}, gz.size()}) {
    for (size_t out_step : {size_t{1}, size_t{100}, size_t{65536}}) {
      if (in_step == 1 && out_step == 1) continue;  // slow, and covered by its neighbours
      const Decoded got = DecodeAll(gz, in_step, out_step);
      EXPECT_EQ(got.error, "");
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of 200000 bytes.
      EXPECT_TRUE(got.bytes == text) << in_step << " " << out_step;
      EXPECT_TRUE(got.complete);
      const Decoded cut = DecodeAll(gz.substr(0, gz.size() / 2), in_step, out_step);
      EXPECT_EQ(cut.error, "");
      EXPECT_FALSE(cut.complete) << "half a member";
    }
  }
}

// What decoded before a fault comes out first, however the input is split; then the fault.
TEST(GzipDecoder, HandsOutWhatDecodedBeforeAFault) {
  const std::string text = "all of this arrives before the fault\n";
  for (const std::string& after : {std::string("garbage!"), std::string(8, '\0')}) {
    for (size_t in_step : {size_t{1}, size_t{5}, size_t{4096}}) {
      // The 37 bytes of text fill five reads of 7 and leave 2 for a sixth, so with the whole input
      // at hand the fault is met in a partly filled read and must wait for the next call.
      const Decoded got = DecodeAll(devconsole::Gzip(text) + after, in_step, 7);
      EXPECT_EQ(got.bytes, text) << in_step;
      EXPECT_EQ(got.error, "gzip: incorrect header check") << in_step;
    }
  }
}

}  // namespace
}  // namespace client
