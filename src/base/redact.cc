#include "base/redact.h"

namespace base {
namespace {

// The bytes of a bearer token (RFC 6750 b64token): a short secret next to one of these is part of
// a longer word, not the secret itself.
bool TokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._~+/=").find(c) != std::string_view::npos;
}

// True when |secret| occurs in |text| at |at| and may be replaced there.
bool MatchesAt(std::string_view text, size_t at, std::string_view secret) {
  if (secret.empty() || text.compare(at, secret.size(), secret) != 0) return false;
  if (secret.size() >= kRedactAnywhereLength) return true;
  const size_t end = at + secret.size();
  return (at == 0 || !TokenByte(text[at - 1])) && (end == text.size() || !TokenByte(text[end]));
}

}  // namespace

std::string Redact(std::string_view text, std::span<const std::string> secrets) {
  std::string out;
  size_t copied = 0;  // text before this offset is already in |out|
  for (size_t at = 0; at < text.size();) {
    size_t longest = 0;
    for (const std::string& s : secrets) {
      if (s.size() > longest && MatchesAt(text, at, s)) longest = s.size();
    }
    if (longest == 0) {
      ++at;
      continue;
    }
    out.append(text.substr(copied, at - copied));
    out.append(kRedacted);
    at += longest;
    copied = at;
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

Error RedactError(const Error& err, std::span<const std::string> secrets) {
  if (!err) return err;
  std::string text = Redact(err.message(), secrets);
  if (text == err.message()) return err;
  return errorf(std::move(text));
}

}  // namespace base
