// Fuzz target: any text appended to a server address (an id, a server path) either is refused or
// becomes a URL that can stand in a request line as it is: no control byte, space or non-ASCII
// byte, every "%" followed by two hexadecimal digits, and the text itself kept byte for byte apart
// from the percent-encoding of the bytes that need it (dot segments included).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/utf8.h"
#include "client/http.h"

namespace {

// True when |url| is |text| byte for byte, except that a byte a request line cannot carry as it
// is (space, non-ASCII, and "<>\^`{|} with the double quote) stands as %XX; every other byte,
// "%", "." and "/" among them, must stand as itself.
bool KeptAsWritten(std::string_view text, std::string_view url) {
  size_t at = 0;
  for (unsigned char c : text) {
    const bool must_escape =
        c == ' ' || c >= 0x80 || std::string_view("\"<>\\^`{|}").find(c) != std::string_view::npos;
    if (!must_escape) {
      if (at >= url.size() || static_cast<unsigned char>(url[at]) != c) return false;
      at++;
      continue;
    }
    if (at + 2 >= url.size() || url[at] != '%' ||
        base::HexDigitValue(url[at + 1]) * 16 + base::HexDigitValue(url[at + 2]) != c) {
      return false;
    }
    at += 3;
  }
  return at == url.size();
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
    if (c == '%' && (i + 2 >= url.size() || base::HexDigitValue(url[i + 1]) < 0 ||
                     base::HexDigitValue(url[i + 2]) < 0)) {
      std::abort();
    }
  }
  if (url.rfind(base, 0) != 0 || !KeptAsWritten(path, std::string_view(url).substr(base.size()))) {
    std::abort();
  }
  return 0;
}
