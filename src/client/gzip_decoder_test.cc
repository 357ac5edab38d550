#include "client/gzip_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "devconsole/http_gzip.h"

namespace client {
namespace {

// Decodes |in| fed |in_step| bytes at a time into reads of |out_step| bytes.
base::Result<std::string> DecodeAll(const std::string& in, size_t in_step, size_t out_step,
                                    bool* complete = nullptr) {
  GzipDecoder d;
  std::string out, buf(out_step, '\0');
  for (size_t at = 0; at < in.size() || d.HasPending();) {
    std::string_view piece(in.data() + at, std::min(in_step, in.size() - at));
    const size_t before = piece.size();
    do {
      auto n = d.Decode(&piece, buf.data(), buf.size());
      if (!n.ok()) return n.error();
      out.append(buf.data(), *n);
      if (*n == 0 && piece.empty()) break;
    } while (!piece.empty() || d.HasPending());
    at += before;
  }
  if (complete) *complete = d.Complete();
  return out;
}

TEST(GzipDecoder, DecodesWhateverTheSplit) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919) + "\n";
  const std::string gz = devconsole::Gzip(text);
  for (size_t in_step : {size_t{1}, size_t{13}, size_t{4096}, gz.size()}) {
    for (size_t out_step : {size_t{1}, size_t{100}, size_t{65536}}) {
      if (in_step == 1 && out_step == 1) continue;  // slow, and covered by its neighbours
      bool complete = false;
      auto got = DecodeAll(gz, in_step, out_step, &complete);
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_TRUE(*got == text) << in_step << " " << out_step;
      EXPECT_TRUE(complete);
    }
  }
}

}  // namespace
}  // namespace client
