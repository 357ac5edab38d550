// Fuzz target: any text appended to a server address (an id, a server path) either is refused or
// becomes a URL that can stand in a request line as it is: no control byte, space or non-ASCII
// byte, every "%" followed by two hexadecimal digits, and the text itself kept byte for byte apart
// from the percent-encoding of the bytes that need it (dot segments included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "client/http.h"

namespace {

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// |text| with every byte that EscapeUnsafeBytes leaves alone kept and the rest as %XX.
std::string Expected(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c == ' ' || c >= 0x80 ||
        std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://127.0.0.1:8080/api/v1/domains/";
  auto req = client::NewHttpRequest("GET", base + std::string(path));
  if (!req.ok()) {
    if (req.error().message().rfind("invalid URL ", 0) != 0) std::abort();
    return 0;
  }
  const std::string& url = req->url;
  for (size_t i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    if (c <= 0x20 || c >= 0x7F) std::abort();
    if (c == '%' && (i + 2 >= url.size() || !IsHex(url[i + 1]) || !IsHex(url[i + 2]))) {
      std::abort();
    }
  }
  if (url != base + Expected(path)) std::abort();
  return 0;
}
