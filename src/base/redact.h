// Hiding secrets (bearer tokens) in texts that reach the user: error texts built from transport
// details or from what a server sent back.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base {

// What stands in a text where a secret was.
inline constexpr std::string_view kRedacted = "[redacted]";

// Secrets at least this long are hidden wherever they occur; shorter ones could match ordinary
// text by chance (token "1" inside "127.0.0.1"), so they are hidden only where they stand alone.
inline constexpr size_t kRedactAnywhereLength = 8;

// |text| with the secrets replaced by "[redacted]" in one left-to-right pass that never searches
// its own replacement again, so it ends whatever the secrets are ("e" is in "[redacted]"). Where
// several secrets start at one place the longest wins. A secret shorter than
// kRedactAnywhereLength is replaced only where neither neighbour is a letter, a digit or one of
// -._~+/= (the bytes a bearer token is made of). Empty secrets are ignored.
std::string Redact(std::string_view text, std::span<const std::string> secrets);

// |err| itself (identity kept) when Redact leaves its text as it is, else a new error holding
// the redacted text.
Error RedactError(const Error& err, std::span<const std::string> secrets);

}  // namespace base
