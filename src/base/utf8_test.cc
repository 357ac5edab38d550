/*
 * Pins the exact text that quoting produces and how UTF-8 is decoded, counted and validated, with
 * malformed input in both parts.
 */
#include "base/utf8.h"

#include <gtest/gtest.h>

TEST(GoQuote, EscapesLikePercentQ) {
  // The case that begins with a NUL passes its length, 3, since a string built from the bare
  // literal would end at the NUL.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", "\"\""},
      {"web", "\"web\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\n", "\"tab\\there\\n\""},
      {std::string("\0\x01\x7f", 3), "\"\\x00\\x01\\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"\xff"
       "x",
       "\"\\xffx\""},
      {"\xE2\x80\xA8", "\"\\u2028\""},
      {"\xC2\xA0", "\"\\u00a0\""},
      {"\xEF\xBB\xBF", "\"\\ufeff\""},
      {"\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(base::GoQuote(c.in), c.want) << c.in;
}

TEST(GoQuoteRune, SingleCharacters) {
  EXPECT_EQ(base::GoQuoteRune('z'), "'z'");
  EXPECT_EQ(base::GoQuoteRune('='), "'='");
  EXPECT_EQ(base::GoQuoteRune('\''), "'\\''");
  EXPECT_EQ(base::GoQuoteRune('\n'), "'\\n'");
  EXPECT_EQ(base::GoQuoteRune(0), "'\\x00'");
  // 0xC3 is a code point here, not a byte, so U+00C3 comes out as its two UTF-8 bytes C3 83.
  EXPECT_EQ(base::GoQuoteRune(0xC3), "'\xC3\x83'");
}

TEST(Utf8, DecodeAndCount) {
  size_t w;
  EXPECT_EQ(base::DecodeRune("\xED\xA0\x80", &w), base::kRuneError);  // surrogate
  EXPECT_EQ(w, 1u);
  EXPECT_EQ(base::DecodeRune("\xC0\x80", &w), base::kRuneError);  // overlong
  EXPECT_EQ(base::DecodeRune("\xF0\x9F\x98\x80", &w), 0x1F600u);
  EXPECT_EQ(w, 4u);
  // Four runes: e, the two-byte CC 81, x, and the stray FF, which counts as one.
  EXPECT_EQ(base::RuneCount("e\xCC\x81x\xff"), 4u);
  EXPECT_TRUE(base::ValidUTF8("caf\xC3\xA9"));
  EXPECT_FALSE(base::ValidUTF8("a\xC3"));
}
