/*
 * Hashes input piece by piece and compares with known digests. No pieces gives the digest of empty
 * input, and "ab" followed by "c" must equal that of "abc".
 */
#include "base/sha256.h"

#include <gtest/gtest.h>

TEST(Sha256, KnownDigestsInPieces) {
  struct Case {
    std::vector<std::string> pieces;
    std::string hex;
  } cases[] = {
      {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {{"ab", "c"}, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    auto d = base::Sha256::New();
    ASSERT_TRUE(d.ok()) << d.error().message();
    for (const auto& p : c.pieces) d->Update(p);
    auto hex = d->HexDigest();
    ASSERT_TRUE(hex.ok());
    EXPECT_EQ(*hex, c.hex);
  }
}
