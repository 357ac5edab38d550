// Standard base64 (RFC 4648 alphabet, "=" padding), the text form of !!binary scalars.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace yaml {

// The base64 text of |bytes|, padded, on one line.
std::string EncodeBase64(std::string_view bytes);

// The bytes of base64 |text|; line breaks (\n, \r) are ignored, as a block scalar may wrap the
// text. Nothing when |text| holds another character outside the alphabet, is not a whole number
// of four-character groups, or has "=" anywhere but the last one or two places.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace yaml
