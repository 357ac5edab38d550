/*
 * Turns console operations into HTTP requests, and their answers into values or errors. The JSON
 * operations go through Do, mostly by way of Call, which pairs a request with the decoder of its
 * answer. Log streaming, the release look-up and the download share newRequest and serverError
 * with Do but run the exchange themselves, as they treat statuses and time-outs differently. An
 * unusable token is refused before a connection is made. Requests leave the client's members
 * unchanged; WithTimeout and WithBodyLimit give altered copies.
 */
#include "client/client.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <new>

#include "base/redact.h"
#include "base/utf8.h"
#include "client/server_error.h"
#include "json/json_writer.h"

namespace client {
namespace {

// Form escaping of a query key or value: unreserved bytes stay, space is "+", the rest %XX.
std::string QueryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are taken as unsigned, because isalnum needs a non-negative argument and the shift below
  // must give an index of 0 to 15. The two UTF-8 bytes of "é" thus become "%C3%A9".
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// Passes on a body's first |limit| bytes; a read past them fails unless the body ends there.
class BoundedBody : public base::Reader {
 public:
  // Keeps a reference to |in|, which must outlive this object.
  BoundedBody(base::Reader& in, uint64_t limit) : in_(in), limit_(limit), left_(limit) {}
  base::Result<size_t> Read(char* buf, size_t n) override {
    // The probe below writes one byte into |buf|, so a read with no room has to be answered before
    // it.
    if (n == 0) return size_t{0};
    // With the limit used up, the body may still end exactly here, and asking for one more byte
    // tells. An end or a read error is passed on as it came; a byte means that the body is too
    // long.
    if (left_ == 0) {
      auto more = in_.Read(buf, 1);
      if (!more.ok() || *more == 0) return more;
      return base::errorf("exceeded max body size of " + std::to_string(limit_) + " bytes");
    }
    // Asking for no more than |left_| keeps the subtraction from wrapping. The minimum is taken in
    // 64 bits and is at most |n|, so the cast loses nothing.
    auto got = in_.Read(buf, static_cast<size_t>(std::min<uint64_t>(n, left_)));
    if (got.ok()) left_ -= *got;
    return got;
  }

 private:
  base::Reader& in_;
  // Stays whole for the error text while |left_| counts down.
  const uint64_t limit_;
  uint64_t left_;
};

// Hands at most |limit| bytes of a success body to |decode|. Running out of memory on the way is
// that answer's failure, reported like any other, never the end of the process.
base::Error DecodeBody(base::Reader& body, uint64_t limit, const Client::Decode& decode) {
  BoundedBody bounded(body, limit);
  // Another kind of exception from |decode| is not caught here and passes on to the caller.
  try {
    return decode(bounded);
  } catch (const std::bad_alloc&) {
    return base::errorf(base::ErrnoText(ENOMEM));
  }
}

// Calls |c|.Do and hands the success body to |decode|, returning what it made.
template <typename T>
base::Result<T> Call(const Client& c, const base::Context& ctx, std::string_view method,
                     std::string_view path, const base::Value* body,
                     base::Result<T> (*decode)(base::Reader&)) {
  // Stays empty until the decoder succeeds, so T needs no default value. Do runs the lambda before
  // it returns, hence the capture by reference.
  std::optional<T> result;
  base::Error err = c.Do(ctx, method, path, body, [&](base::Reader& r) {
    auto v = decode(r);
    if (!v.ok()) return v.error();
    result = std::move(*v);
    return base::Error();
  });
  if (err) return err;
  // The decoder given to Do is not empty, so a return without error means that it ran to its end
  // and |result| is set.
  return std::move(*result);
}

// Either sign is enough: a cancelled context counts even when |err| itself speaks of something
// else, such as a failed read.
bool CancelledBy(const base::Context& ctx, const base::Error& err) {
  return base::is(err, base::ErrCanceled()) || ctx.Cancelled();
}

}  // namespace

// One object for the whole program, made at the first call. Callers recognise it by identity
// through base::is, so an error built elsewhere with the same text does not match.
const base::Error& ErrAccessDenied() {
  static const base::Error e = base::errorf("access denied");
  return e;
}

const base::Error& ErrAuthorizationPending() {
  static const base::Error e = base::errorf("authorization pending");
  return e;
}

// Paths are appended as text and begin with "/", so a slash left here would be doubled in the URL.
Client New(std::string_view server, std::string_view token) {
  while (!server.empty() && server.back() == '/') server.remove_suffix(1);
  return Client(std::string(server), std::string(token));
}

// The log stream and the download make their own HttpClient, so this bound does not reach them.
Client Client::WithTimeout(HttpClient::Duration timeout) const {
  Client c = *this;
  c.http_ = HttpClient(timeout);
  return c;
}

// Control characters are looked for first, so " tok\n" is reported for its line feed and not for
// its blank. An empty token passes, as no header is sent for it.
std::string_view TokenHeaderProblem(std::string_view token) {
  const bool control = std::any_of(token.begin(), token.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // Compared as unsigned, or UTF-8 bytes from 0x80 up could count as negative and so as below
    // 0x20.
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
  if (control) return "holds a control character";
  const auto blank = [](char ch) { return ch == ' ' || ch == '\t'; };
  if (!token.empty() && (blank(token.front()) || blank(token.back()))) {
    return "begins or ends with a blank";
  }
  return "";
}

// Do and LatestCLIRelease apply the limit; log streams and downloads are copied without it.
Client Client::WithBodyLimit(uint64_t limit) const {
  Client c = *this;
  c.body_limit_ = limit;
  return c;
}

// Checks the token before the URL, so a client with both wrong reports the token. Server and
// target are joined as plain text, and NewHttpRequest judges the result.
base::Result<HttpRequest> Client::newRequest(std::string_view method, std::string_view target,
                                             std::string_view accept,
                                             std::optional<std::string> body) const {
  if (const std::string_view why = TokenHeaderProblem(token_); !why.empty()) {
    return base::errorf("the saved token " + std::string(why) +
                        " and cannot be sent; run `oxlen-console auth login` again");
  }
  // Asked before |body| is moved away. An empty body that is present still gets a Content-Type.
  const bool has_body = body.has_value();
  auto req = NewHttpRequest(method, server_ + std::string(target), std::move(body));
  if (!req.ok()) return req.error();
  req->SetHeader("User-Agent", "console-cli");
  req->SetHeader("Accept", accept);
  if (has_body) req->SetHeader("Content-Type", "application/json");
  // Signed out, the header is left out altogether instead of being sent with an empty value.
  if (!token_.empty()) req->SetHeader("Authorization", "Bearer " + token_);
  return req;
}

// Consumes the body of |r| for the error text, so it takes the place of decoding.
base::Error Client::serverError(HttpResponse& r) const {
  // A server or gateway may echo the request's Authorization header in its error page.
  return base::RedactError(readServerError(r.status(), r), std::span(&token_, 1));
}

base::Error Client::Do(const base::Context& ctx, std::string_view method, std::string_view path,
                       const base::Value* body, const Decode& out) const {
  std::optional<std::string> encoded;
  // Encoding comes before the request is built, so a value that JSON cannot express, such as NaN,
  // fails with no connection made.
  if (body != nullptr) {
    base::StringWriter w;
    if (base::Error e = json::WriteJSON(w, *body, /*indent=*/false))
      return base::wrap("marshal body", e);
    encoded = w.str();
  }
  auto req = newRequest(method, path, "application/json", std::move(encoded));
  if (!req.ok()) return base::wrap("build request", req.error());
  auto resp = http_.Do(ctx, *req);
  if (!resp.ok()) return base::wrap(std::string(method) + " " + std::string(path), resp.error());
  HttpResponse& r = **resp;
  // These two must precede the general test below, which would turn them into server errors. Their
  // bodies stay unread.
  if (r.status_code() == 403) return ErrAccessDenied();
  if (r.status_code() == 428) return ErrAuthorizationPending();
  // A 3xx that arrives here is a failure too: 304 gives "304 Not Modified".
  if (r.status_code() >= 300) return serverError(r);
  // With an empty |out| the body is not looked at, so an answer that is not JSON still counts as
  // success.
  if (out) {
    if (base::Error e = DecodeBody(r, body_limit_, out)) return base::wrap("decode response", e);
  }
  return base::Error();
}

base::Result<DeviceStart> Client::StartDeviceFlow(const base::Context& ctx) const {
  return Call(*this, ctx, "POST", "/api/auth/device", nullptr, &DecodeDeviceStart);
}

base::Result<TokenResponse> Client::PollDeviceToken(const base::Context& ctx,
                                                    std::string_view device_code,
                                                    std::string_view label) const {
  base::Value body = base::Value::Record();
  body.append(base::Value::String("deviceCode"), base::Value::String(std::string(device_code)));
  body.append(base::Value::String("label"), base::Value::String(std::string(label)));
  return Call(*this, ctx, "POST", "/api/auth/token", &body, &DecodeTokenResponse);
}

base::Result<User> Client::Me(const base::Context& ctx) const {
  return Call(*this, ctx, "GET", "/api/auth/me", nullptr, &DecodeMe);
}

base::Result<DomainList> Client::ListDomains(const base::Context& ctx) const {
  return Call(*this, ctx, "GET", "/api/v1/domains", nullptr, &DecodeDomainList);
}

// |decode| runs for a success answer alone and before this returns, so it may refer to the
// caller's locals.
base::Error Client::ListDomainsBody(const base::Context& ctx, const Decode& decode) const {
  return Do(ctx, "GET", "/api/v1/domains", nullptr, decode);
}

base::Result<Domain> Client::GetDomain(const base::Context& ctx, std::string_view id) const {
  return Call(*this, ctx, "GET", "/api/v1/domains/" + std::string(id), nullptr, &DecodeDomain);
}

base::Result<DomainStatus> Client::GetDomainStatus(const base::Context& ctx,
                                                   std::string_view id) const {
  return Call(*this, ctx, "GET", "/api/v1/domains/" + std::string(id) + "/status", nullptr,
              &DecodeDomainStatus);
}

base::Result<CreateDomainResponse> Client::CreateDomain(const base::Context& ctx,
                                                        std::string_view name,
                                                        const base::Value& spec) const {
  base::Value body = base::Value::Record();
  body.append(base::Value::String("name"), base::Value::String(std::string(name)));
  body.append(base::Value::String("spec"), spec);
  return Call(*this, ctx, "POST", "/api/v1/domains", &body, &DecodeCreateDomainResponse);
}

base::Result<std::optional<Domain>> Client::FindDomainByName(const base::Context& ctx,
                                                             std::string_view name) const {
  // One record at a time, keeping only the match; the rest of the list is read all the same, so
  // that a broken list fails the look-up as it fails the listing.
  std::optional<Domain> found;
  base::Error err = ListDomainsBody(ctx, [&](base::Reader& body) {
    return DecodeDomainListEach(body, DomainFields::All(), [&](Domain& d) {
      // Later matches are passed over: with "Web", "web", "web" listed in this order, "web" gives
      // the second record.
      if (!found && d.Name == name) found = std::move(d);
      return base::Error();
    });
  });
  // An error wins over a match found before it.
  if (err) return err;
  return found;
}

base::Error Client::UpdateDomain(const base::Context& ctx, std::string_view id,
                                 const base::Value& patch) const {
  // The null decoder makes Do skip the answer's body.
  return Do(ctx, "PATCH", "/api/v1/domains/" + std::string(id), &patch, nullptr);
}

base::Error Client::DeleteDomain(const base::Context& ctx, std::string_view id) const {
  return Do(ctx, "DELETE", "/api/v1/domains/" + std::string(id), nullptr, nullptr);
}

base::Error Client::RevokeCurrentToken(const base::Context&) const { return base::Error(); }

std::string LogsQuery(const LogsOptions& opts) {
  std::map<std::string, std::string> params;  // sorted by key bytes
  if (opts.Follow) params["follow"] = "true";
  if (opts.Tail > 0) params["tail"] = std::to_string(opts.Tail);
  if (!opts.Since.empty()) params["since"] = opts.Since;
  if (!opts.Container.empty()) params["container"] = opts.Container;
  if (opts.Previous) params["previous"] = "true";
  std::string q;
  // The map's order makes equal options give equal text: Tail 50 with Since "5m" is
  // "since=5m&tail=50".
  for (const auto& [k, v] : params) {
    if (!q.empty()) q += '&';
    q += QueryEscape(k) + "=" + QueryEscape(v);
  }
  return q;
}

// Does not go through Do, so 403 and 428 are ordinary server errors here and not the sentinels.
base::Error Client::StreamDomainLogs(const base::Context& ctx, std::string_view id,
                                     base::Writer& out, LogsOptions opts) const {
  std::string target = "/api/v1/domains/" + std::string(id) + "/logs";
  if (std::string q = LogsQuery(opts); !q.empty()) target += "?" + q;
  auto req = newRequest("GET", target, "text/plain");
  if (!req.ok()) return base::wrap("build request", req.error());
  // A followed stream may stay silent for long: no overall time-out here.
  auto resp = HttpClient().Do(ctx, *req);
  if (!resp.ok()) {
    // Cancelling is the usual way to stop following, even before an answer has come. A passed
    // deadline is still reported as an error.
    if (CancelledBy(ctx, resp.error())) return base::Error();
    return base::wrap("GET " + target, resp.error());
  }
  HttpResponse& r = **resp;
  if (r.status_code() >= 300) return serverError(r);
  int64_t copied = 0;
  if (base::Error e = r.WriteTo(out, &copied)) {
    if (CancelledBy(ctx, e)) return base::Error();
    return base::wrap("read log stream", e);
  }
  return base::Error();
}

base::Result<std::optional<ReleaseManifest>> Client::LatestCLIRelease(
    const base::Context& ctx) const {
  auto req = newRequest("GET", "/api/v1/cli/latest", "application/json");
  if (!req.ok()) return req.error();
  auto resp = http_.Do(ctx, *req);
  if (!resp.ok()) return resp.error();
  HttpResponse& r = **resp;
  // Having no release to offer is a valid answer, so this test must come before the one for
  // failures.
  if (r.status_code() == 404 || r.status_code() == 503) return std::optional<ReleaseManifest>();
  if (r.status_code() >= 300) return serverError(r);
  std::optional<ReleaseManifest> manifest;
  base::Error err = DecodeBody(r, body_limit_, [&](base::Reader& body) {
    auto m = DecodeReleaseManifest(body);
    if (!m.ok()) return m.error();
    manifest = std::move(*m);
    return base::Error();
  });
  if (err) return base::wrap("decode release manifest", err);
  return manifest;
}

DownloadResult Client::DownloadCLIRelease(const base::Context& ctx, std::string_view path,
                                          base::Writer& out,
                                          std::optional<HttpClient::Duration> idle_limit) const {
  // The path comes from the release manifest and is appended to the server's address as text:
  // anything but a path would name another host ("@elsewhere.example/x") and take the token there.
  if (!path.starts_with("/")) {
    return {0, base::errorf("release asset url " + base::GoQuote(path) +
                            " is not a path on the server")};
  }
  auto req = newRequest("GET", path, "application/octet-stream");
  if (!req.ok()) return {0, req.error()};
  // No time-out: a large binary on a slow link may take long.
  auto resp = HttpClient(std::nullopt, idle_limit).Do(ctx, *req);
  if (!resp.ok()) return {0, base::wrap("download", resp.error())};
  HttpResponse& r = **resp;
  if (r.status_code() >= 300) return {0, serverError(r)};
  DownloadResult result;
  // |bytes| is filled in even when the copy fails, so the caller learns how much |out| took before
  // the error.
  result.error = r.WriteTo(out, &result.bytes);
  return result;
}

}  // namespace client
