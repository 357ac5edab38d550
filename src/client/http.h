// The HTTP transport: one request in, a response whose body is pulled chunk by chunk. Backed by
// libcurl, loaded on the first request.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"

namespace client {

class CurlTransfer;

using HttpHeader = std::pair<std::string, std::string>;

// One request. Made by NewHttpRequest, which checks the URL; headers are sent as given.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;  // absent: no request body

  // Sets |name| to |value|, replacing every earlier value of that name (case-insensitive).
  void SetHeader(std::string_view name, std::string_view value);
};

// A request for |method| and |url| with |body|. The path is sent as written ("." and ".."
// segments stay); spaces, non-ASCII bytes and the few characters that cannot stand in a request
// line are percent-encoded. Fails when |url| is no absolute http or https URL with a host, or
// holds a control character or a "%" not followed by two hexadecimal digits
// ("invalid URL \"x\": missing protocol scheme").
base::Result<HttpRequest> NewHttpRequest(std::string_view method, std::string_view url,
                                         std::optional<std::string> body = std::nullopt);

// A response whose status line and headers have arrived. Read() pulls the body: it returns bytes
// as they arrive, 0 at the end, or the transfer's error; memory stays bounded because the
// transfer pauses while unread bytes pile up. A gzip body (every request that names no
// Accept-Encoding of its own asks for gzip) is decoded as it is read, so every count is of decoded
// bytes; one that does not decode, or another encoding, fails the reading ("gzip: ...",
// "unsupported Content-Encoding ..."). Destroying it closes the transfer without waiting for
// the rest of the body. One thread.
class HttpResponse : public base::Reader {
 public:
  explicit HttpResponse(std::unique_ptr<CurlTransfer> transfer);
  ~HttpResponse() override;

  // The status code of the final response (after redirects).
  int status_code() const;
  // "404 Not Found": the code and the reason phrase the server sent, or the standard phrase
  // when it sent none.
  const std::string& status() const;
  // The final response's header lines, in order.
  const std::vector<HttpHeader>& headers() const;
  // The first value of header |name| (case-insensitive), or empty.
  std::string header(std::string_view name) const;

  base::Result<size_t> Read(char* buf, size_t n) override;
  // Writes the rest of the body to |out| as it arrives, in large blocks: pieces that arrive large
  // are passed on as they are, small ones are gathered while more bytes are at hand, and nothing
  // is held back while the server is silent. Adds the bytes written to |*written|. Returns out's
  // first error, the transfer's error, or no error at the end of the body.
  base::Error WriteTo(base::Writer& out, int64_t* written);

 private:
  std::unique_ptr<CurlTransfer> transfer_;
};

// What reading a response gives when its server sent nothing for longer than the client's idle
// limit: "no data received within the idle limit".
const base::Error& ErrIdleLimit();

// Sends requests. Redirects are followed as FollowRedirect says (at most 10; the token goes only
// to the host it was meant for, on any port; https continues only over https; the hops share the
// one time-out), proxies come from the environment (see ProxyFromEnvironment), TLS peers are
// checked against the system's trusted certificates (see SystemTrust). The requests of one
// thread share one connection cache, so consecutive requests to a server reuse one connection.
// Immutable; thread-safe.
class HttpClient {
 public:
  using Duration = std::chrono::milliseconds;

  // |timeout| bounds each whole request, from connecting to the end of the body; none: no bound.
  // |idle_limit| bounds each wait for the next bytes of the response (ErrIdleLimit).
  explicit HttpClient(std::optional<Duration> timeout = std::nullopt,
                      std::optional<Duration> idle_limit = std::nullopt)
      : timeout_(timeout), idle_limit_(idle_limit) {}

  std::optional<Duration> timeout() const { return timeout_; }

  // Sends |req| and waits for the final response's header block. Fails with the transport's
  // error when no response arrives; when |ctx| is cancelled or past its deadline the error is
  // (or wraps) ctx.Err(). Error texts never contain the request's header values.
  base::Result<std::unique_ptr<HttpResponse>> Do(const base::Context& ctx,
                                                 const HttpRequest& req) const;

 private:
  std::optional<Duration> timeout_;
  std::optional<Duration> idle_limit_;
};

// Closes the connections that the calling thread's requests keep open for reuse (none while one
// of its responses is still open). The next request opens a new one.
void CloseIdleConnections();

// The standard reason phrase of |code| ("Not Found"), or empty for a code without one.
std::string_view StatusPhrase(int code);

}  // namespace client
