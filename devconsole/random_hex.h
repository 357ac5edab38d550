// Unguessable identifiers for tokens, device codes and domain ids.
#pragma once

#include <cstddef>
#include <string>

namespace devconsole {

// |bytes| random bytes from OpenSSL's generator, as lower-case hex (2 * |bytes| characters).
// Aborts the process when the generator fails: a server must never hand out guessable tokens.
std::string RandomHex(size_t bytes);

// A code for people to type: eight letters from an alphabet without vowels, as "BCDF-GHJK".
std::string RandomUserCode();

}  // namespace devconsole
