// Fuzz target: a token, an id or a release asset path of any bytes, sent through the client to a
// loopback server, never leaves the server's host and never adds a header: either the client
// refuses before connecting, or exactly one request arrives here, with the usual headers and the
// token whole in the one Authorization line. (The path is only checked to be one: dot segments
// in ids are the transport's business.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/io.h"
#include "client/client.h"

namespace {

// Accepts connections on 127.0.0.1, keeps each request head and answers 204.
class HeadRecorder {
 public:
  HeadRecorder() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) {
      std::abort();
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();  // lives as long as the fuzzing process
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mu_);
    return std::move(heads_);
  }

 private:
  void Serve() {
    static const std::string reply =
        "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    for (;;) {
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < (1 << 20)) {
        ssize_t n = read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
      }
      (void)!write(c, reply.data(), reply.size());
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::vector<std::string> heads_;
};

std::vector<std::string> Lines(const std::string& head) {
  std::vector<std::string> out;
  for (size_t at = 0; at <= head.size();) {
    size_t end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    out.push_back(head.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

// Checks the one request head: the method, a path, this server as the host, and the token.
void CheckHead(const std::vector<std::string>& heads, const HeadRecorder& srv,
               const std::string& method, const std::string& token) {
  if (heads.size() != 1) std::abort();
  const std::vector<std::string> lines = Lines(heads[0]);
  if (lines[0].rfind(method + " /", 0) != 0) std::abort();
  int host = 0, auth = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l == "Host: " + srv.host()) {
      ++host;
    } else if (l.rfind("Authorization:", 0) == 0) {
      ++auth;
      if (l != "Authorization: Bearer " + token) std::abort();
    } else if (l.rfind("User-Agent: ", 0) != 0 && l.rfind("Accept: ", 0) != 0 &&
               l != "Accept-Encoding: gzip") {
      std::abort();  // a header nobody asked for
    }
  }
  if (host != 1 || auth != (token.empty() ? 0 : 1)) std::abort();
}

}  // namespace

// Input: one byte choosing what the rest is (a token, an id, an asset path), then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeadRecorder srv;
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {  // the token
      base::Error err = client::New(srv.url(), text).DeleteDomain({}, "d1");
      std::vector<std::string> heads = srv.Take();
      if (const std::string_view why = client::TokenHeaderProblem(text); !why.empty()) {
        // Refused with the fixed text alone, which can hold no part of the token.
        if (!heads.empty() || err.message() != "build request: the saved token " +
                                                   std::string(why) +
                                                   " and cannot be sent; run `oxlen-console auth "
                                                   "login` again") {
          std::abort();
        }
        return 0;
      }
      if (err) std::abort();
      CheckHead(heads, srv, "DELETE", text);
      return 0;
    }
    case 1: {  // a domain id, placed after the path's last "/"
      auto got = client::New(srv.url(), "tok-3f9a1c7e").GetDomainStatus({}, text);
      std::vector<std::string> heads = srv.Take();
      const std::string why = got.ok() ? "" : got.error().message();
      if (why.rfind("build request: ", 0) == 0) {
        if (!heads.empty()) std::abort();
        return 0;
      }
      CheckHead(heads, srv, "GET", "tok-3f9a1c7e");
      return 0;
    }
    default: {  // a release asset path from the manifest
      base::StringWriter out;
      client::DownloadResult r =
          client::New(srv.url(), "tok-3f9a1c7e").DownloadCLIRelease({}, text, out);
      std::vector<std::string> heads = srv.Take();
      if (text.empty() || text[0] != '/') {
        if (!r.error || !heads.empty()) std::abort();
        return 0;
      }
      if (heads.empty()) {
        if (!r.error) std::abort();  // refused while building the request: nothing went out
        return 0;
      }
      CheckHead(heads, srv, "GET", "tok-3f9a1c7e");
      return 0;
    }
  }
}
