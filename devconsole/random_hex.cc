/*
 * Turns bytes from OpenSSL's generator into text, as hex digits or as a hyphenated letter code.
 * Both forms draw through RandomBytes, which ends the process when the generator fails, so callers
 * have no error to handle.
 */
#include "devconsole/random_hex.h"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace devconsole {
namespace {

std::vector<unsigned char> RandomBytes(size_t n) {
  std::vector<unsigned char> buf(n);
  if (n > 0 && RAND_bytes(buf.data(), static_cast<int>(n)) != 1) {
    std::fputs("oxlen-console-dev: random generator failed\n", stderr);
    std::abort();
  }
  return buf;
}

}  // namespace

std::string RandomHex(size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes * 2);
  for (unsigned char b : RandomBytes(bytes)) {
    // High half first: the byte 0xa7 becomes "a7".
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::string RandomUserCode() {
  // No vowels, so that no code spells a word; 20 letters, so the modulo bias is tiny.
  static constexpr std::string_view kLetters = "BCDFGHJKLMNPQRSTVWXZ";
  std::string out;
  for (unsigned char b : RandomBytes(8)) {
    // The hyphen goes in just before the fifth letter, so the code has nine characters.
    if (out.size() == 4) out.push_back('-');
    // 256 is 12 * 20 + 16, so the first 16 letters each come from 13 byte values and the last four
    // from 12.
    out.push_back(kLetters[b % kLetters.size()]);
  }
  return out;
}

}  // namespace devconsole
