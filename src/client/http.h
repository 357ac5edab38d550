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

// A request for |method| and |url| with |body|. Bytes that cannot stand in a request line (space,
// controls, non-ASCII) are percent-encoded. Fails when |url| is no absolute http or https URL with
// a host ("invalid URL \"x\": missing protocol scheme").
base::Result<HttpRequest> NewHttpRequest(std::string_view method, std::string_view url,
                                         std::optional<std::string> body = std::nullopt);

// A response whose status line and headers have arrived. Read() pulls the body: it returns bytes
// as they arrive, 0 at the end, or the transfer's error; memory stays bounded because the
// transfer pauses while unread bytes pile up. Destroying it closes the transfer. One thread.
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

 private:
  std::unique_ptr<CurlTransfer> transfer_;
};

// Sends requests. Redirects are followed (at most 10), proxies come from the environment, TLS
// peers are checked against the system's trusted certificates. Immutable; thread-safe.
class HttpClient {
 public:
  using Duration = std::chrono::milliseconds;

  // |timeout| bounds each whole request, from connecting to the end of the body; none: no bound.
  explicit HttpClient(std::optional<Duration> timeout = std::nullopt) : timeout_(timeout) {}

  std::optional<Duration> timeout() const { return timeout_; }

  // Sends |req| and waits for the final response's header block. Fails with the transport's
  // error when no response arrives; when |ctx| is cancelled or past its deadline the error is
  // (or wraps) ctx.Err(). Error texts never contain the request's header values.
  base::Result<std::unique_ptr<HttpResponse>> Do(const base::Context& ctx,
                                                 const HttpRequest& req) const;

 private:
  std::optional<Duration> timeout_;
};

// The standard reason phrase of |code| ("Not Found"), or empty for a code without one.
std::string_view StatusPhrase(int code);

}  // namespace client
