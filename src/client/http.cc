/*
 * Checks and builds HTTP requests, runs them through CurlTransfer and follows redirects until a
 * response is left to hand to the caller. NewHttpRequest refuses a bad URL before any transfer
 * exists. HttpClient::Do then starts one transfer for each hop, waits for its head and either
 * wraps the transfer in an HttpResponse or closes it and goes on to the redirect's target. The
 * response owns its transfer: status and headers are read from it, the body is pulled through it
 * on demand, and destroying the response closes it.
 */
#include "client/http.h"

#include <algorithm>
#include <cctype>

#include "base/utf8.h"
#include "client/curl_api.h"
#include "client/curl_handles.h"
#include "client/curl_multi.h"
#include "client/curl_transfer.h"
#include "client/redirect.h"

namespace client {
namespace {

// Codes without a case of their own share the general "malformed URL", so each failure of the URL
// parser yields some text.
std::string URLProblem(CURLUcode code) {
  switch (code) {
    case CURLUE_NO_SCHEME:
      return "missing protocol scheme";
    case CURLUE_BAD_SCHEME:
    case CURLUE_UNSUPPORTED_SCHEME:
      return "unsupported protocol scheme";
    case CURLUE_NO_HOST:
      return "missing host";
    case CURLUE_BAD_PORT_NUMBER:
      return "invalid port";
    default:
      return "malformed URL";
  }
}

// Why |url| cannot be a URL at all: a control character, or a "%" without two hexadecimal digits
// after it. Empty when neither.
std::string ByteProblem(std::string_view url) {
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and count
  // as a control character.
  for (unsigned char c : url) {
    if (c < 0x20 || c == 0x7F) return "invalid control character in URL";
  }
  for (size_t i = url.find('%'); i != std::string_view::npos; i = url.find('%', i + 1)) {
    // Two more bytes must follow the "%". In "/a%4" it stands at 2 and the size is 4, so 2 + 2 >=
    // 4 refuses it, and the message quotes the "%4" that substr could still get.
    if (i + 2 >= url.size() || base::HexDigitValue(url[i + 1]) < 0 ||
        base::HexDigitValue(url[i + 2]) < 0) {
      return "invalid URL escape " + base::GoQuote(url.substr(i, 3));
    }
  }
  return "";
}

// Percent-encodes the bytes that may not appear in a request line (space, non-ASCII and a few
// others), leaving everything else, existing escapes included, as given.
std::string EscapeUnsafeBytes(std::string_view url) {
  // A "%" passes through unchanged, which relies on ByteProblem having checked the escapes first.
  // A UTF-8 "é" (bytes C3 A9) becomes "%C3%A9": C3 >> 4 is 12, giving "C", and C3 & 15 is 3.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : url) {
    if (c == ' ' || c >= 0x80 ||
        std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) {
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

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  // Drops every entry of that name, whatever its ASCII case, so that one value remains; the new
  // one goes to the end of the list.
  std::erase_if(headers, [&](const HttpHeader& h) { return base::EqualFoldASCII(h.first, name); });
  headers.emplace_back(std::string(name), std::string(value));
}

base::Result<HttpRequest> NewHttpRequest(std::string_view method, std::string_view url,
                                         std::optional<std::string> body) {
  auto api = LoadCurl();
  if (!api.ok()) return api.error();
  // Quotes the URL as the caller gave it, not the escaped form.
  auto invalid = [&](const std::string& why) {
    return base::errorf("invalid URL " + base::GoQuote(url) + ": " + why);
  };
  if (std::string why = ByteProblem(url); !why.empty()) return invalid(why);
  const std::string u = EscapeUnsafeBytes(url);
  // Tested before libcurl parses the text, so that "example.com/x" gets this message whichever
  // code the parser would return for it.
  if (u.find("://") == std::string::npos) return invalid("missing protocol scheme");
  const CurlUrl h = NewCurlUrl(**api);
  if (h == nullptr) return base::errorf("out of memory");
  std::string scheme;
  CURLUcode rc = (*api)->url_set(h.get(), CURLUPART_URL, u.c_str(), 0);
  // The first failure stays in |rc| and turns the remaining steps into no-ops, so one check after
  // the loop covers the parse and both parts. The scheme is copied because |text| lives for one
  // pass only. A host that is present but empty counts as missing.
  for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST}) {
    CurlText text;
    if (rc == CURLUE_OK) rc = GetUrlPart(**api, h.get(), part, 0, &text);
    if (rc == CURLUE_OK && part == CURLUPART_SCHEME) scheme = text.get();
    if (rc == CURLUE_OK && part == CURLUPART_HOST && *text == '\0') rc = CURLUE_NO_HOST;
  }
  if (rc != CURLUE_OK) return invalid(URLProblem(rc));
  // libcurl may accept schemes beyond these two, such as ftp; they are refused here, with the
  // scheme named.
  if (scheme != "http" && scheme != "https") {
    return invalid("unsupported protocol scheme " + base::GoQuote(scheme));
  }
  if (method.empty()) return base::errorf("invalid method \"\"");
  // The handle served only to check the URL: the request carries the escaped text, not a form
  // rebuilt by libcurl.
  return HttpRequest{std::string(method), u, {}, std::move(body)};
}

// |transfer| must not be null, since the accessors use it unchecked. Do passes one whose head has
// already arrived, so status and headers are filled in from the start.
HttpResponse::HttpResponse(std::unique_ptr<CurlTransfer> transfer)
    : transfer_(std::move(transfer)) {}
// Goes through Close instead of plain destruction so that a small unread rest of the body need not
// cost the connection.
HttpResponse::~HttpResponse() { CurlTransfer::Close(std::move(transfer_)); }

int HttpResponse::status_code() const { return transfer_->status_code(); }
const std::string& HttpResponse::status() const { return transfer_->status(); }
const std::vector<HttpHeader>& HttpResponse::headers() const { return transfer_->headers(); }

// The first match wins when a header is repeated. An absent header and one with an empty value
// both give "".
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [k, v] : transfer_->headers()) {
    if (base::EqualFoldASCII(k, name)) return v;
  }
  return "";
}

base::Result<size_t> HttpResponse::Read(char* buf, size_t n) { return transfer_->Read(buf, n); }

base::Error HttpResponse::WriteTo(base::Writer& out, int64_t* written) {
  return transfer_->WriteTo(out, written);
}

const base::Error& ErrIdleLimit() {
  static const base::Error e = base::errorf("no data received within the idle limit");
  return e;
}

void CloseIdleConnections() { CurlMulti::CloseIdleConnections(); }

base::Result<std::unique_ptr<HttpResponse>> HttpClient::Do(const base::Context& ctx,
                                                           const HttpRequest& req) const {
  if (base::Error e = ctx.Err()) return e;
  auto api = LoadCurl();
  if (!api.ok()) return api.error();
  // Built once, outside the loop: |began| is set to the current time here and shared by all hops.
  // With a timeout of 10 s, a first hop that took 4 s leaves 6 s for the rest of the chain.
  const CurlTransfer::Limits limits{timeout_, idle_limit_};
  HttpRequest hop = req;
  for (int redirects = 0;; ++redirects) {
    auto transfer = CurlTransfer::Start(**api, ctx, hop, limits);
    if (!transfer.ok()) return transfer.error();
    if (base::Error e = (*transfer)->AwaitHeaders()) return e;
    const std::string target = (*transfer)->RedirectURL();
    // Any status that is not a redirect to follow ends up here, so a 404 or 500 is a response and
    // not an error.
    if (target.empty()) return std::make_unique<HttpResponse>(std::move(*transfer));
    // Tested only once another redirect has been announced: with a limit of N, N redirects are
    // followed and the response to request N + 1 may still succeed.
    if (redirects == kMaxRedirects) {
      return base::errorf("stopped after " + std::to_string(kMaxRedirects) + " redirects");
    }
    // This must come before Close, which takes the transfer away while its status code is still
    // needed; |target| is a copy and outlives it. Both the caller's request and the latest hop are
    // passed on.
    auto next = FollowRedirect(req, hop, (*transfer)->status_code(), target);
    // Closing before the next Start lets the following hop find the connection free, and doing it
    // before the check below covers a refused redirect too.
    CurlTransfer::Close(std::move(*transfer));
    if (!next.ok()) return next.error();
    hop = std::move(*next);
  }
}

// The views point at string literals, so they stay valid for the whole run.
std::string_view StatusPhrase(int code) {
  switch (code) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 102:
      return "Processing";
    case 103:
      return "Early Hints";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 207:
      return "Multi-Status";
    case 208:
      return "Already Reported";
    case 226:
      return "IM Used";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 305:
      return "Use Proxy";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 407:
      return "Proxy Authentication Required";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Large";
    // The wording here, as for 414 and 416, is the older one; newer HTTP standards name these
    // codes differently.
    case 414:
      return "Request URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Requested Range Not Satisfiable";
    case 417:
      return "Expectation Failed";
    case 418:
      return "I'm a teapot";
    case 421:
      return "Misdirected Request";
    case 422:
      return "Unprocessable Entity";
    case 423:
      return "Locked";
    case 424:
      return "Failed Dependency";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    case 506:
      return "Variant Also Negotiates";
    case 507:
      return "Insufficient Storage";
    case 508:
      return "Loop Detected";
    case 510:
      return "Not Extended";
    case 511:
      return "Network Authentication Required";
    // A code without an entry, such as 306 or 599, gives an empty view, which callers have to
    // allow for.
    default:
      return "";
  }
}

}  // namespace client
