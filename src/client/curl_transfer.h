// One HTTP exchange: a libcurl easy handle run by the thread's shared multi handle (so that it can
// reuse a connection an earlier request left open), driven from the calling thread only while the
// caller waits for the response head or for body bytes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "client/ca_trust.h"
#include "client/curl_api.h"
#include "client/curl_handles.h"
#include "client/curl_multi.h"
#include "client/gzip_decoder.h"
#include "client/http.h"
#include "client/proxy_env.h"

namespace client {

class CurlTransfer : public CurlMulti::Owner {
 public:
  // How long the exchange may take.
  struct Limits {
    std::optional<HttpClient::Duration> timeout;     // the whole exchange; none: no bound
    std::optional<HttpClient::Duration> idle_limit;  // the longest wait for more bytes
    // When |timeout| began to count: the exchange of a redirect gets what is left of it.
    std::chrono::steady_clock::time_point began = std::chrono::steady_clock::now();
  };

  // Unread body bytes (before decoding) above which the transfer is paused until the reader
  // catches up.
  static constexpr size_t kBufferLimit = 256 * 1024;
  // libcurl's receive buffer: the most one read from the socket can bring.
  static constexpr long kReceiveBuffer = 256 * 1024;
  // WriteTo hands on pieces at least this large as they are, and gathers smaller ones into
  // blocks of this size while more bytes are at hand.
  static constexpr size_t kBlock = 128 * 1024;
  // An unread rest of a body at most this large is read and dropped after the response is
  // closed (see Close), so that the connection can serve the next request.
  static constexpr size_t kDrainLimit = 64 * 1024;

  // Creates the handle for |req| and queues it; nothing is sent before AwaitHeaders. Fails only
  // when libcurl cannot make or configure a handle.
  static base::Result<std::unique_ptr<CurlTransfer>> Start(const CurlApi& api,
                                                           const base::Context& ctx,
                                                           const HttpRequest& req, Limits limits);
  // Ends the exchange as its reader lets go of it. A small unread rest of the body is read as far
  // as it has arrived; when more is still to come, the transfer is parked with the thread's multi
  // handle, which reads the rest while later requests run: the connection can serve them, and
  // nobody waits for it.
  static void Close(std::unique_ptr<CurlTransfer> transfer);
  ~CurlTransfer() override;
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  // Drives the exchange until the final response's header block is in. Returns the transport's
  // error, or ctx.Err() when the context ends first.
  base::Error AwaitHeaders();
  // Body bytes as they arrive (at most |n|), 0 at the end, or the error that ended the exchange.
  base::Result<size_t> Read(char* buf, size_t n);
  // Writes the rest of the body to |out| as it arrives and adds the bytes written to |*written|.
  // Returns out's first error, the exchange's error, ctx.Err(), or no error at the end.
  base::Error WriteTo(base::Writer& out, int64_t* written);

  // Where a redirect that the head announces points (an absolute URL), or empty when the status
  // is none that is followed or no Location came with it.
  std::string RedirectURL() const;

  int status_code() const { return code_; }
  const std::string& status() const { return status_; }
  const std::vector<HttpHeader>& headers() const { return headers_; }

 private:
  using Clock = std::chrono::steady_clock;

  CurlTransfer(const CurlApi& api, const base::Context& ctx, Limits limits)
      : api_(api), ctx_(ctx), limits_(limits) {}
  base::Error Configure(const HttpRequest& req);
  void Finished(CURLcode result) override;

  static size_t OnWrite(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  void HeaderLine(std::string_view line);
  // Passes body bytes on to sink_; false once it refused some.
  bool Sink(const char* data, size_t len);
  // Writes the gathered bytes to sink_; false once it refused some.
  bool FlushPending();

  // Decodes the body when the final head says gzip and the request asked for it; an encoding we
  // did not ask for makes reading the body fail.
  void ChooseDecoding();
  // Moves arrived body bytes into |out| (at most |n|), decoded: 0 when they decode to nothing yet.
  base::Result<size_t> TakeBody(char* out, size_t n);
  // How a body that has ended ends: the exchange's error, a gzip stream cut short, or none.
  base::Error EndError() const;
  // WriteTo for a gzip body.
  base::Error WriteDecodedTo(base::Writer& out, int64_t* written);

  bool HeadersReady() const { return headers_done_; }
  bool BodyReady() const { return pos_ < buf_.size(); }
  bool BodyAtHand() const { return BodyReady() || (gzip_ != nullptr && gzip_->HasPending()); }
  bool SinkFailed() const { return static_cast<bool>(sink_err_); }
  bool DrainedEnough() const { return drained_ > kDrainLimit; }
  // Performs and waits until |ready| holds, the exchange ends or the context is done. Waiting
  // longer than the idle limit without a byte ends the exchange with ErrIdleLimit.
  base::Error Pump(bool (CurlTransfer::*ready)() const);
  // True when a small unread rest of the body is worth reading so the connection stays usable.
  bool WorthDraining() const;
  // Reads and drops the rest of the body as far as it has arrived, never waiting for more.
  void DrainAtHand();
  // Our text for a failed exchange, with every secret header value blanked out.
  base::Error MapError(CURLcode code) const;
  std::string HostPort() const;
  // "proxy 127.0.0.1:3128 (HTTPS_PROXY)": the request's proxy, where it came from.
  std::string ProxyName() const;
  // True when libcurl's text |detail| says that connecting to the proxy failed.
  bool ProxyConnectFailed(std::string_view detail) const;

  const CurlApi& api_;
  base::Context ctx_;
  const Limits limits_;
  CurlMulti* multi_ = nullptr;
  bool added_ = false;
  ProxySettings proxy_;
  std::string request_body_;
  std::vector<std::string> secrets_;
  TrustPaths trust_;         // the trusted certificates
  base::Error trust_error_;  // why no certificates are trusted, when none are
  char errbuf_[CURL_ERROR_SIZE] = {};

  int code_ = 0;
  std::string status_;
  std::vector<HttpHeader> headers_;
  bool headers_done_ = false;

  bool gzip_asked_ = false;
  std::unique_ptr<GzipDecoder> gzip_;  // set when the body is gzip
  base::Error body_err_;  // why the body cannot be read: an encoding not asked for, or bad gzip
  std::string buf_;       // unread body bytes (as they came, compressed or not) start at pos_
  size_t pos_ = 0;
  bool paused_ = false;
  bool done_ = false;
  base::Error err_;  // why the exchange failed, once done_
  Clock::time_point last_progress_;

  base::Writer* sink_ = nullptr;  // set while WriteTo runs
  int64_t* written_ = nullptr;
  std::string pending_;  // bytes gathered for sink_
  base::Error sink_err_;
  bool draining_ = false;
  size_t drained_ = 0;

  // Last, so that they go first: the handle, then the header lines it sends, before anything
  // else the handle points into (the error buffer, the request body).
  CurlList header_list_{nullptr, {&api_}};
  CurlEasy easy_{nullptr, {&api_}};
};

}  // namespace client
