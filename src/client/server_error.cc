#include "client/server_error.h"

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>

#include "base/utf8.h"

namespace client {
namespace {

// Finds the text of the top-level "error" member (key matched without regard to letter case,
// the last match wins); any other type under that key makes the body unusable as an error object.
class ErrorMember : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::string message;
  bool bad = false;

  bool null() override { return Scalar(false, nullptr); }
  bool boolean(bool) override { return Scalar(true, nullptr); }
  bool number_integer(number_integer_t) override { return Scalar(true, nullptr); }
  bool number_unsigned(number_unsigned_t) override { return Scalar(true, nullptr); }
  bool number_float(number_float_t, const string_t&) override { return Scalar(true, nullptr); }
  bool string(string_t& s) override { return Scalar(false, &s); }
  bool binary(binary_t&) override { return Scalar(true, nullptr); }
  bool start_object(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(false); }
  bool end_array() override { return Close(); }
  bool key(string_t& k) override {
    want_ =
        depth_ == 1 && k.size() == 5 && std::equal(k.begin(), k.end(), "error", [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    bad = true;
    return false;
  }

 private:
  bool Open(bool object) {
    if (depth_ == 0) {
      if (!object) bad = true;  // the body must be an object
    } else {
      Scalar(true, nullptr);
    }
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }
  // A value at the current depth: a text under "error" is kept, null leaves it, others spoil it.
  bool Scalar(bool wrong_type, const std::string* text) {
    if (depth_ == 0) {
      if (text != nullptr || wrong_type) bad = true;
    } else if (depth_ == 1 && want_) {
      if (text != nullptr) message = *text;
      if (wrong_type) bad = true;
    }
    want_ = false;
    return true;
  }

  int depth_ = 0;
  bool want_ = false;
};

// The message of a JSON error body, or empty.
std::string JSONMessage(const std::string& bytes) {
  ErrorMember sax;
  try {
    if (!nlohmann::json::sax_parse(bytes, &sax) || sax.bad) return "";
  } catch (const std::exception&) {
    return "";
  }
  return sax.message;
}

}  // namespace

base::Error readServerError(std::string_view status, base::Reader& body) {
  std::string bytes(kServerErrorLimit, '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    auto n = body.Read(bytes.data() + got, bytes.size() - got);
    if (!n.ok() || *n == 0) break;
    got += *n;
  }
  bytes.resize(got);
  if (std::string msg = JSONMessage(bytes); !msg.empty()) {
    return base::errorf(std::string(status) + ": " + msg);
  }
  if (bytes.empty()) return base::errorf(std::string(status));
  return base::errorf(std::string(status) + ": " + std::string(base::TrimSpace(bytes)));
}

}  // namespace client
