#include "client/curl_transfer.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/redact.h"
#include "base/utf8.h"
#include "client/ca_trust.h"
#include "client/gzip_decoder.h"
#include "client/proxy_env.h"
#include "client/redirect.h"

namespace client {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string FormatDuration(HttpClient::Duration d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

const char* Getenv(const char* name) { return std::getenv(name); }

// A default location libcurl was built with (CURLINFO_CAINFO, CURLINFO_CAPATH), or empty.
std::string BuiltInPath(const CurlApi& api, CURL* easy, CURLINFO info) {
  char* path = nullptr;
  if (api.easy_getinfo(easy, info, &path) != CURLE_OK || path == nullptr) return "";
  return path;
}

// The detail of an OpenSSL error line ("error:0A00010B:SSL routines::wrong version number").
std::string TLSDetail(std::string_view errbuf) {
  const std::string_view prefix = "SSL certificate problem: ";
  if (size_t at = errbuf.find(prefix); at != std::string_view::npos) {
    return std::string(errbuf.substr(at + prefix.size()));
  }
  if (errbuf.find("error:") != std::string_view::npos) {
    return std::string(Trim(errbuf.substr(errbuf.rfind(':') + 1)));
  }
  return std::string(errbuf);
}

// The host and port that libcurl's |errbuf| says a connection to failed ("Failed to connect to
// 127.0.0.1 port 1 after 0 ms: ..."), or empty ones.
std::pair<std::string_view, std::string_view> FailedConnectTarget(std::string_view errbuf) {
  const std::string_view lead = "Failed to connect to ", mid = " port ";
  const size_t at = errbuf.find(lead);
  if (at == std::string_view::npos) return {};
  errbuf.remove_prefix(at + lead.size());
  const size_t port_at = errbuf.find(mid);
  if (port_at == std::string_view::npos) return {};
  std::string_view port = errbuf.substr(port_at + mid.size());
  size_t digits = 0;
  while (digits < port.size() && std::isdigit(static_cast<unsigned char>(port[digits]))) ++digits;
  return {errbuf.substr(0, port_at), port.substr(0, digits)};
}

}  // namespace

base::Result<std::unique_ptr<CurlTransfer>> CurlTransfer::Start(const CurlApi& api,
                                                                const base::Context& ctx,
                                                                const HttpRequest& req,
                                                                Limits limits) {
  std::unique_ptr<CurlTransfer> t(new CurlTransfer(api, ctx, limits));
  if (base::Error e = t->Configure(req)) return e;
  return t;
}

base::Error CurlTransfer::Configure(const HttpRequest& req) {
  multi_ = CurlMulti::ForThisThread(api_);
  easy_.reset(api_.easy_init());
  if (easy_ == nullptr || multi_ == nullptr) return base::errorf("cannot create an HTTP handle");
  const bool https = req.url.size() > 6 && base::EqualFoldASCII(req.url.substr(0, 6), "https:");
  proxy_ = ProxyFromEnvironment(https ? "https" : "http", Getenv);
  // Any request may meet TLS (a redirect to https, an https proxy), so each gets the trusted
  // certificates. Without them one that starts over TLS ends here, before anything is sent; any
  // other goes on trusting nothing, and TLS met on the way fails with this reason (MapError).
  auto trusted = SystemTrust(Getenv, {BuiltInPath(api_, easy_.get(), CURLINFO_CAINFO),
                                      BuiltInPath(api_, easy_.get(), CURLINFO_CAPATH)});
  if (!trusted.ok()) trust_error_ = base::wrap("tls", trusted.error());
  if (trust_error_ && https) return trust_error_;
  if (trusted.ok()) trust_ = *trusted;

  bool ok = true;
  auto set = [&](CURLoption opt, auto value) {
    ok = ok && api_.easy_setopt(easy_.get(), opt, value) == CURLE_OK;
  };
  auto set_path = [&](CURLoption opt, const std::string& path) {
    set(opt, path.empty() ? static_cast<const char*>(nullptr) : path.c_str());
  };
  set(CURLOPT_URL, req.url.c_str());
  set(CURLOPT_PRIVATE, static_cast<void*>(static_cast<CurlMulti::Owner*>(this)));
  set(CURLOPT_NOSIGNAL, 1L);
  // Ids and server paths go out as written: no removal of "." and ".." segments.
  set(CURLOPT_PATH_AS_IS, 1L);
  // Redirects are followed by HttpClient::Do, which decides where the token may go.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_PROXY, proxy_.proxy.c_str());  // set even when empty: libcurl's own lookup is off
  set(CURLOPT_NOPROXY, proxy_.no_proxy.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set_path(CURLOPT_CAINFO, trust_.file);
  set_path(CURLOPT_CAPATH, trust_.dir);
  set_path(CURLOPT_PROXY_CAINFO, trust_.file);  // an https:// proxy is checked the same way
  set_path(CURLOPT_PROXY_CAPATH, trust_.dir);
  set(CURLOPT_BUFFERSIZE, kReceiveBuffer);
  set(CURLOPT_ERRORBUFFER, errbuf_);
  set(CURLOPT_WRITEFUNCTION, &CurlTransfer::OnWrite);
  set(CURLOPT_WRITEDATA, static_cast<void*>(this));
  set(CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
  set(CURLOPT_HEADERDATA, static_cast<void*>(this));
  if (limits_.timeout) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(limits_.began +
                                                                   *limits_.timeout - Clock::now());
    set(CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(left.count())));  // 0 would be none
  }
  // A transfer ended during a name lookup leaves the lookup's thread behind instead of waiting
  // for it, which a silent name server makes last minutes. Optional: libcurl 7.86 lacks it.
  api_.easy_setopt(easy_.get(), CURLOPT_QUICK_EXIT, 1L);

  const bool post_like = req.body.has_value() || req.method == "POST";
  if (post_like) {
    // An empty POST still carries "Content-Length: 0".
    request_body_ = req.body.value_or("");
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request_body_.size()));
    set(CURLOPT_POSTFIELDS, request_body_.data());
    if (req.method != "POST") set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "GET") {
    set(CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else {
    set(CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }

  bool has_content_type = false;
  bool appended = true;
  auto append = [&](const std::string& line) {
    // On failure the list is left as it was; on success it may have moved.
    curl_slist* grown = api_.slist_append(header_list_.get(), line.c_str());
    if (grown == nullptr) {
      appended = false;
    } else {
      (void)header_list_.release();
      header_list_.reset(grown);
    }
  };
  bool has_accept_encoding = false;
  for (const auto& [name, value] : req.headers) {
    // "Name;" is how libcurl is told to send a header with an empty value.
    append(value.empty() ? name + ";" : name + ": " + value);
    if (base::EqualFoldASCII(name, "content-type")) has_content_type = true;
    if (base::EqualFoldASCII(name, "accept-encoding")) has_accept_encoding = true;
    if (base::EqualFoldASCII(name, "authorization") ||
        base::EqualFoldASCII(name, "proxy-authorization") || base::EqualFoldASCII(name, "cookie")) {
      if (!value.empty()) secrets_.push_back(value);
      if (size_t sp = value.find(' '); sp != std::string::npos && sp + 1 < value.size()) {
        secrets_.push_back(value.substr(sp + 1));
      }
    }
  }
  // Without these libcurl would add a form content type and an Expect handshake of its own.
  if (post_like && !has_content_type) append("Content-Type:");
  if (post_like) append("Expect:");
  // Answers may come compressed unless the caller chose otherwise. We decode them as they are
  // read (GzipDecoder), never libcurl: its decoding cannot be paused without holding all that a
  // received block expands to, and the libcurl of Debian 12 fails the transfer instead.
  gzip_asked_ = !has_accept_encoding;
  if (gzip_asked_) append("Accept-Encoding: gzip");
  set(CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (!appended) return base::errorf("out of memory");
  set(CURLOPT_HTTPHEADER, header_list_.get());
  if (!ok) return base::errorf("this libcurl lacks a needed option (7.86 or newer is needed)");

  if (!multi_->Add(easy_.get())) return base::errorf("cannot start the HTTP transfer");
  added_ = true;
  return base::Error();
}

void CurlTransfer::Close(std::unique_ptr<CurlTransfer> t) {
  if (t == nullptr || !t->WorthDraining()) return;  // its connection closes with it
  t->DrainAtHand();
  if (t->done_) return;  // all read: the connection stays for the next request
  CurlMulti* multi = t->multi_;
  multi->Park(std::move(t));
}

CurlTransfer::~CurlTransfer() {
  if (added_) multi_->Remove(easy_.get());
}

void CurlTransfer::DrainAtHand() {
  draining_ = true;
  if (paused_) api_.easy_pause(easy_.get(), CURLPAUSE_CONT);  // hands over the held bytes at once
  for (;;) {
    const size_t before = drained_;
    // Reads what the socket holds, without waiting for more.
    if (multi_->Perform() != CURLM_OK) return;
    if (done_ || drained_ == before) return;
  }
}

bool CurlTransfer::WorthDraining() const {
  if (!added_ || done_ || !headers_done_ || ctx_.Done()) return false;
  long version = 0;
  api_.easy_getinfo(easy_.get(), CURLINFO_HTTP_VERSION, &version);
  if (version >= CURL_HTTP_VERSION_2_0) return false;  // a stream ends without the connection
  curl_off_t length = -1, received = 0;
  api_.easy_getinfo(easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  api_.easy_getinfo(easy_.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
  if (length >= 0) return length - received <= static_cast<curl_off_t>(kDrainLimit);
  for (const auto& [name, value] : headers_) {
    if (base::EqualFoldASCII(name, "transfer-encoding")) return true;  // chunked: counted
  }
  return false;  // the body ends with the connection: nothing to keep
}

size_t CurlTransfer::OnWrite(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  const size_t len = size * count;
  t->headers_done_ = true;  // body bytes belong to the final response
  t->last_progress_ = Clock::now();
  if (t->draining_) {
    t->drained_ += len;
    return t->DrainedEnough() ? 0 : len;  // a longer rest is not worth its connection
  }
  if (t->sink_ != nullptr && t->gzip_ == nullptr) return t->Sink(data, len) ? len : 0;
  const size_t unread = t->buf_.size() - t->pos_;
  if (unread > 0 && unread + len > kBufferLimit) {
    t->paused_ = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  if (t->pos_ > 0) {
    t->buf_.erase(0, t->pos_);
    t->pos_ = 0;
  }
  t->buf_.append(data, len);
  return len;
}

bool CurlTransfer::Sink(const char* data, size_t len) {
  if (sink_err_) return false;
  if (pending_.empty() && len >= kBlock) {
    if (base::Error e = sink_->Write(std::string_view(data, len))) {
      sink_err_ = e;
      return false;
    }
    *written_ += static_cast<int64_t>(len);
  } else {
    pending_.append(data, len);
    if (pending_.size() >= kBlock && !FlushPending()) return false;
  }
  last_progress_ = Clock::now();  // a slow writer is no silent server
  return true;
}

bool CurlTransfer::FlushPending() {
  if (sink_err_) return false;
  if (pending_.empty()) return true;
  base::Error e = sink_->Write(pending_);
  if (!e) *written_ += static_cast<int64_t>(pending_.size());
  pending_.clear();
  sink_err_ = e;
  return !e;
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<CurlTransfer*>(self);
  t->last_progress_ = Clock::now();
  t->HeaderLine(std::string_view(data, size * count));
  return size * count;
}

void CurlTransfer::HeaderLine(std::string_view line) {
  if (headers_done_) return;  // trailers
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (1xx) response came before this one.
    headers_.clear();
    code_ = 0;
    std::string_view rest = line.substr(std::min(line.size(), line.find(' ') + 1));
    size_t digits = 0;
    while (digits < rest.size() && digits < 3 &&
           std::isdigit(static_cast<unsigned char>(rest[digits]))) {
      code_ = code_ * 10 + (rest[digits] - '0');
      ++digits;
    }
    std::string_view reason = rest.substr(digits);
    if (!reason.empty() && reason.front() == ' ') reason.remove_prefix(1);
    if (reason.empty()) reason = StatusPhrase(code_);
    status_ = std::to_string(code_);
    if (!reason.empty()) status_ += " " + std::string(reason);
    return;
  }
  if (line.empty()) {
    if (code_ >= 200) headers_done_ = true;
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  std::string_view name = Trim(line.substr(0, colon));
  std::string_view value = Trim(line.substr(colon + 1));
  headers_.emplace_back(std::string(name), std::string(value));
}

void CurlTransfer::Finished(CURLcode result) {
  if (done_) return;  // already ended here (idle limit): the first reason stands
  done_ = true;
  if (result != CURLE_OK) {
    err_ = MapError(result);
  } else if (code_ == 0) {
    err_ = base::errorf("malformed HTTP response");
  }
}

base::Error CurlTransfer::Pump(bool (CurlTransfer::*ready)() const) {
  std::vector<curl_waitfd> wake;
  for (int fd : ctx_.WakeFds()) wake.push_back(curl_waitfd{fd, CURL_WAIT_POLLIN, 0});
  last_progress_ = Clock::now();  // the idle time counts while we wait, not while the caller works
  for (;;) {
    if (base::Error e = ctx_.Err()) return e;
    CURLMcode mc = multi_->Perform();
    if (mc != CURLM_OK)
      return base::errorf(std::string("transfer failed: ") + api_.multi_strerror(mc));
    // What this round brought goes out before any wait, so a followed stream shows at once.
    if (sink_ != nullptr) FlushPending();
    if (done_ || (this->*ready)()) return base::Error();
    int timeout_ms = ctx_.PollTimeoutMs(INT_MAX);
    if (limits_.idle_limit) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          last_progress_ + *limits_.idle_limit - Clock::now());
      if (left.count() <= 0) {
        done_ = true;
        err_ = ErrIdleLimit();
        return base::Error();
      }
      timeout_ms = std::min<int64_t>(timeout_ms, left.count());
    }
    // Sleeps until a socket is ready, libcurl's own timer fires, the context is cancelled (its
    // wake fd turns readable), its deadline passes or the idle limit is reached.
    mc = multi_->Poll(wake, timeout_ms);
    if (mc != CURLM_OK)
      return base::errorf(std::string("transfer failed: ") + api_.multi_strerror(mc));
  }
}

base::Error CurlTransfer::AwaitHeaders() {
  if (base::Error e = Pump(&CurlTransfer::HeadersReady)) return e;
  if (!headers_done_ && err_) return err_;
  if (headers_done_) ChooseDecoding();
  return base::Error();
}

void CurlTransfer::ChooseDecoding() {
  if (!gzip_asked_) return;  // the caller reads the bytes as they came
  bool gzip = false;
  for (const auto& [name, value] : headers_) {
    if (!base::EqualFoldASCII(name, "content-encoding")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const size_t comma = rest.find(',');
      const std::string coding = base::LowerASCII(Trim(rest.substr(0, comma)));
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (coding.empty() || coding == "identity") continue;
      if ((coding == "gzip" || coding == "x-gzip") && !gzip) {
        gzip = true;
        continue;
      }
      body_err_ = base::errorf("unsupported Content-Encoding " + base::GoQuote(value));
      return;
    }
  }
  if (gzip) gzip_ = std::make_unique<GzipDecoder>();
}

base::Result<size_t> CurlTransfer::TakeBody(char* out, size_t n) {
  size_t k;
  if (gzip_ != nullptr) {
    std::string_view in(buf_.data() + pos_, buf_.size() - pos_);
    auto got = gzip_->Decode(&in, out, n);
    if (!got.ok()) return body_err_ = got.error();
    pos_ = buf_.size() - in.size();
    k = *got;
  } else {
    k = std::min(n, buf_.size() - pos_);
    std::memcpy(out, buf_.data() + pos_, k);
    pos_ += k;
  }
  if (pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  return k;
}

base::Error CurlTransfer::EndError() const {
  if (err_) return err_;
  if (gzip_ != nullptr && !gzip_->Complete()) return base::errorf("unexpected EOF");
  return base::Error();
}

base::Result<size_t> CurlTransfer::Read(char* buf, size_t n) {
  if (n == 0) return size_t{0};
  for (;;) {
    if (body_err_) return body_err_;
    if (BodyAtHand()) {
      auto k = TakeBody(buf, n);
      if (!k.ok() || *k > 0) return k;
      continue;  // those bytes decoded to nothing yet
    }
    if (done_) {
      if (base::Error e = EndError()) return e;
      return size_t{0};
    }
    if (paused_) {
      paused_ = false;
      CURLcode c = api_.easy_pause(easy_.get(), CURLPAUSE_CONT);
      if (c != CURLE_OK) return MapError(c);
      continue;  // unpausing may hand over the held bytes at once
    }
    if (base::Error e = Pump(&CurlTransfer::BodyReady)) return e;
  }
}

base::Error CurlTransfer::WriteTo(base::Writer& out, int64_t* written) {
  if (body_err_) return body_err_;
  if (gzip_ != nullptr) return WriteDecodedTo(out, written);
  sink_ = &out;
  written_ = written;
  pending_.reserve(kBlock + static_cast<size_t>(kReceiveBuffer));
  pending_.assign(buf_, pos_);  // bytes that came with the head
  buf_.clear();
  pos_ = 0;
  base::Error err;
  while (!done_ && !sink_err_) {
    if (paused_) {
      paused_ = false;
      // Unpausing hands the held bytes to the sink at once.
      if (CURLcode c = api_.easy_pause(easy_.get(), CURLPAUSE_CONT); c != CURLE_OK) {
        err = MapError(c);
        break;
      }
      continue;
    }
    if ((err = Pump(&CurlTransfer::SinkFailed))) break;
  }
  FlushPending();
  sink_ = nullptr;
  written_ = nullptr;
  if (sink_err_) return sink_err_;
  if (err) return err;
  return err_;
}

base::Error CurlTransfer::WriteDecodedTo(base::Writer& out, int64_t* written) {
  // The compressed bytes stay in buf_, bounded by pausing, and are decoded a block at a time
  // into pending_, which Pump hands to |out| before every wait: a piece the server flushed is
  // written before the next one arrives.
  sink_ = &out;
  written_ = written;
  pending_.clear();
  pending_.reserve(kBlock);
  base::Error err;
  while (!sink_err_) {
    if (BodyAtHand()) {
      const size_t had = pending_.size();
      pending_.resize(kBlock);
      auto k = TakeBody(pending_.data() + had, kBlock - had);
      pending_.resize(had + (k.ok() ? *k : 0));
      if (!k.ok()) {
        err = k.error();
        break;
      }
      if (pending_.size() == kBlock && !FlushPending()) break;
      if ((err = ctx_.Err())) break;  // a body that expands far stays cancellable
      continue;
    }
    if (done_) {
      err = EndError();
      break;
    }
    if (paused_) {
      paused_ = false;
      if (CURLcode c = api_.easy_pause(easy_.get(), CURLPAUSE_CONT); c != CURLE_OK) {
        err = MapError(c);
        break;
      }
      continue;
    }
    if ((err = Pump(&CurlTransfer::BodyReady))) break;
  }
  FlushPending();
  sink_ = nullptr;
  written_ = nullptr;
  if (sink_err_) return sink_err_;
  return err;
}

std::string CurlTransfer::RedirectURL() const {
  char* url = nullptr;
  if (!FollowsRedirect(code_) ||
      api_.easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &url) != CURLE_OK || url == nullptr) {
    return "";
  }
  return url;
}

std::string CurlTransfer::HostPort() const {
  char* url = nullptr;
  if (api_.easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr)
    return "server";
  const CurlUrl u = NewCurlUrl(api_);
  CurlText host, port;
  if (u != nullptr && api_.url_set(u.get(), CURLUPART_URL, url, 0) == CURLUE_OK &&
      GetUrlPart(api_, u.get(), CURLUPART_HOST, 0, &host) == CURLUE_OK &&
      GetUrlPart(api_, u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT, &port) == CURLUE_OK) {
    return std::string(host.get()) + ":" + port.get();
  }
  return "server";
}

std::string CurlTransfer::ProxyName() const {
  const ProxyEndpoint e = ProxyEndpointOf(proxy_.proxy);
  return "proxy " + e.host + ":" + e.port + " (" + proxy_.variable + ")";
}

bool CurlTransfer::ProxyConnectFailed(std::string_view detail) const {
  if (proxy_.proxy.empty()) return false;
  const auto [host, port] = FailedConnectTarget(detail);
  const ProxyEndpoint proxy = ProxyEndpointOf(proxy_.proxy);
  std::string_view proxy_host = proxy.host;
  if (proxy_host.size() > 2 && proxy_host.front() == '[') {
    proxy_host = proxy_host.substr(1, proxy_host.size() - 2);  // libcurl names it bare
  }
  return !host.empty() && base::EqualFoldASCII(host, proxy_host) && port == proxy.port;
}

base::Error CurlTransfer::MapError(CURLcode code) const {
  if (trust_error_ &&
      (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CACERT_BADFILE)) {
    return trust_error_;
  }
  long os_errno = 0;
  api_.easy_getinfo(easy_.get(), CURLINFO_OS_ERRNO, &os_errno);
  const std::string_view detail(errbuf_, strnlen(errbuf_, sizeof errbuf_));
  std::string text;
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      text = "could not resolve host " + HostPort();
      if (size_t colon = text.rfind(':'); colon != std::string::npos) text.resize(colon);
      break;
    case CURLE_COULDNT_RESOLVE_PROXY:
      // Also what libcurl reports for a proxy URL it cannot read.
      if (detail.find("proxy syntax") != std::string_view::npos) {
        text = "malformed proxy URL in " + proxy_.variable;
      } else {
        text = "could not resolve proxy host " + ProxyEndpointOf(proxy_.proxy).host + " (" +
               proxy_.variable + ")";
      }
      break;
    case CURLE_COULDNT_CONNECT: {
      const std::string reason =
          os_errno != 0 ? base::ErrnoText(static_cast<int>(os_errno)) : std::string("failed");
      if (!proxy_.proxy.empty() &&
          detail.find("Unsupported proxy scheme") != std::string_view::npos) {
        text = "unsupported proxy scheme " + base::GoQuote(ProxyEndpointOf(proxy_.proxy).scheme) +
               " in " + proxy_.variable;
      } else if (ProxyConnectFailed(detail)) {
        text = "connect to " + ProxyName() + ": " + reason;
      } else {
        text = "connect to " + HostPort() + ": " + reason;
      }
      break;
    }
    case CURLE_OPERATION_TIMEDOUT:
      text = limits_.timeout ? "timed out after " + FormatDuration(*limits_.timeout)
                             : "connection timed out";
      break;
    case CURLE_PEER_FAILED_VERIFICATION:
      text = "tls: server certificate not trusted: " + TLSDetail(detail);
      break;
    case CURLE_SSL_CONNECT_ERROR:
      text = "tls handshake failed: " + TLSDetail(detail);
      break;
    case CURLE_SSL_CACERT_BADFILE:
      text = "tls: cannot load trusted certificates from " +
             (trust_.file.empty() ? trust_.dir : trust_.file);
      break;
    case CURLE_GOT_NOTHING:
      text = "server closed the connection without a response";
      break;
    case CURLE_PARTIAL_FILE:
      text = "unexpected EOF";
      break;
    case CURLE_RECV_ERROR:
      if (long proxy_code = 0;
          api_.easy_getinfo(easy_.get(), CURLINFO_HTTP_CONNECTCODE, &proxy_code) == CURLE_OK &&
          proxy_code >= 300) {
        const std::string_view phrase = StatusPhrase(static_cast<int>(proxy_code));
        text = ProxyName() + " refused the connection: " + std::to_string(proxy_code) +
               (phrase.empty() ? "" : " " + std::string(phrase));
        break;
      }
      text = "read from " + HostPort() + ": " +
             (os_errno != 0 ? base::ErrnoText(static_cast<int>(os_errno))
                            : std::string("connection lost"));
      break;
    case CURLE_SEND_ERROR:
      text = "write to " + HostPort() + ": " +
             (os_errno != 0 ? base::ErrnoText(static_cast<int>(os_errno))
                            : std::string("connection lost"));
      break;
    case CURLE_UNSUPPORTED_PROTOCOL:
      // Also what libcurl reports for a reply without an HTTP status line.
      if (detail.find("HTTP/0.9") != std::string_view::npos) {
        text = "malformed HTTP response";
      } else {
        text = "unsupported protocol scheme";
      }
      break;
    case CURLE_WEIRD_SERVER_REPLY:
      text = "malformed HTTP response";
      break;
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      text = "http/2 stream error";
      break;
    case CURLE_OUT_OF_MEMORY:
      text = "out of memory";
      break;
    default:
      text = api_.easy_strerror(code);
      if (!text.empty()) text[0] = base::LowerASCII(text[0]);
  }
  return base::errorf(base::Redact(text, secrets_));
}

}  // namespace client
