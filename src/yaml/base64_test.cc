/*
 * Tests base64 in both directions, with known pairs, round trips and malformed text.
 */
#include "yaml/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace yaml {
namespace {

TEST(Base64, StandardVectorsBothWays) {
  struct Case {
    std::string bytes, text;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeBase64(c.bytes), c.text);
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
}

TEST(Base64, EveryByteValueAtEveryOffsetRoundTrips) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // Dropping 0, 1 or 2 leading bytes moves each remaining value to another place in its group. The
  // lengths 256, 255 and 254 also cover one '=' more, none and two.
  for (size_t start = 0; start < 3; ++start) {
    const std::string bytes = all.substr(start);
    EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes) << start;
  }
}

TEST(Base64, LineBreaksAreSkippedAndMalformedTextRefused) {
  EXPECT_EQ(DecodeBase64("Zm9v\nYmFy\r\n"), "foobar");
  // The cases cover wrong lengths, misplaced padding, blanks other than line breaks, and '-' and
  // '_', which are outside this alphabet.
  for (const char* bad : {"Zg=", "Zm9vY", "Z===", "Zg==Zg==", "Zg=a", "Zm9 ", "Zm9v\t", "Zm-_"}) {
    EXPECT_EQ(DecodeBase64(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace yaml
