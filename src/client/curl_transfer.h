// One HTTP exchange on its own libcurl easy and multi handle, driven from the calling thread only
// while the caller waits for the response head or for body bytes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "client/curl_api.h"
#include "client/http.h"

namespace client {

class CurlTransfer {
 public:
  // Unread body bytes above which the transfer is paused until the reader catches up.
  static constexpr size_t kBufferLimit = 256 * 1024;

  // Creates the handles for |req| and queues it; nothing is sent before AwaitHeaders. Fails only
  // when libcurl cannot make or configure a handle.
  static base::Result<std::unique_ptr<CurlTransfer>> Start(
      const CurlApi& api, const base::Context& ctx, const HttpRequest& req,
      std::optional<HttpClient::Duration> timeout);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Drives the exchange until the final response's header block is in. Returns the transport's
  // error, or ctx.Err() when the context ends first.
  base::Error AwaitHeaders();
  // Body bytes as they arrive (at most |n|), 0 at the end, or the error that ended the exchange.
  base::Result<size_t> Read(char* buf, size_t n);

  int status_code() const { return code_; }
  const std::string& status() const { return status_; }
  const std::vector<HttpHeader>& headers() const { return headers_; }

 private:
  CurlTransfer(const CurlApi& api, const base::Context& ctx) : api_(api), ctx_(ctx) {}
  base::Error Configure(const HttpRequest& req);

  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  void HeaderLine(std::string_view line);

  bool HeadersReady() const { return headers_done_; }
  bool BodyReady() const { return pos_ < buf_.size(); }
  // Performs and waits until |ready| holds, the exchange ends or the context is done.
  base::Error Pump(bool (CurlTransfer::*ready)() const);
  void CollectDone();
  // Our text for a failed exchange, with every secret header value blanked out.
  base::Error MapError(CURLcode code) const;
  std::string HostPort() const;

  const CurlApi& api_;
  base::Context ctx_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* header_list_ = nullptr;
  bool added_ = false;
  std::string request_body_;
  std::vector<std::string> secrets_;
  std::optional<HttpClient::Duration> timeout_;
  char errbuf_[CURL_ERROR_SIZE] = {};

  int code_ = 0;
  std::string status_;
  std::vector<HttpHeader> headers_;
  bool has_location_ = false;
  bool headers_done_ = false;

  std::string buf_;  // unread body bytes start at pos_
  size_t pos_ = 0;
  bool paused_ = false;
  bool done_ = false;
  base::Error err_;  // why the exchange failed, once done_
};

}  // namespace client
