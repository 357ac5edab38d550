#include "client/server_error.h"

#include <string>

#include "base/utf8.h"
#include "json/json_decode.h"

namespace client {
namespace {

using json::JSONDecoder;
using json::JSONKind;

// The message of a JSON error body: the text of its top-level "error" member (key matched
// without regard to ASCII letter case, the last one wins, null leaves it). Empty when the body is
// not one JSON object alone, or when that member holds anything but a text or null. Decoded as
// every server body is, so invalid UTF-8 and lone surrogates become U+FFFD.
std::string JSONMessage(const std::string& bytes) {
  base::StringReader in(bytes);
  JSONDecoder d(in);
  JSONKind kind;
  if (d.Peek(&kind) || kind != JSONKind::kObject || d.BeginObject()) return "";
  std::string message, key;
  for (;;) {
    bool more;
    if (d.NextKey(&more, &key)) return "";
    if (!more) break;
    if (d.Peek(&kind)) return "";
    base::Error err;
    if (!base::EqualFoldASCII(key, "error")) {
      err = d.Skip(kind);
    } else if (kind == JSONKind::kString) {
      err = d.ReadString(&message);
    } else if (kind == JSONKind::kNull) {
      err = d.ReadNull();
    } else {
      return "";
    }
    if (err) return "";
  }
  if (d.ExpectEnd()) return "";
  return message;
}

}  // namespace

base::Error readServerError(std::string_view status, base::Reader& body) {
  std::string bytes(kServerErrorLimit, '\0');
  size_t got = 0;
  std::string msg;
  while (got < bytes.size()) {
    auto n = body.Read(bytes.data() + got, bytes.size() - got);
    if (!n.ok() || *n == 0) break;
    got += *n;
    // The message is known once its object has closed with nothing after it so far: a body that
    // the server keeps open beyond that is not waited for.
    if (base::TrimSpace(std::string_view(bytes.data(), got)).ends_with('}') &&
        !(msg = JSONMessage(bytes.substr(0, got))).empty()) {
      break;
    }
  }
  bytes.resize(got);
  if (msg.empty()) msg = JSONMessage(bytes);
  if (!msg.empty()) return base::errorf(std::string(status) + ": " + msg);
  if (bytes.empty()) return base::errorf(std::string(status));
  return base::errorf(std::string(status) + ": " + std::string(base::TrimSpace(bytes)));
}

}  // namespace client
