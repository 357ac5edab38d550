// The console API client: every operation the program performs against the console server.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "base/value.h"
#include "client/http.h"
#include "client/records.h"

namespace client {

// "access denied": what a JSON call returns, unwrapped, when the server answers 403.
const base::Error& ErrAccessDenied();
// "authorization pending": what a JSON call returns, unwrapped, when the server answers 428.
const base::Error& ErrAuthorizationPending();

// How long each JSON call may take, from connecting to the end of the body.
inline constexpr HttpClient::Duration kRequestTimeout = std::chrono::seconds(30);

// The most bytes of one success answer that is decoded: far above any real console answer (a
// list of a million domains fits), so that an endless one ends in an error.
inline constexpr uint64_t kMaxBodyBytes = uint64_t{2} << 30;

// The options of one log request; the "domain logs" command fills them from its flags.
struct LogsOptions {
  bool Follow = false;
  int64_t Tail = 0;       // sent only when > 0
  std::string Since;      // sent only when not empty, unexamined
  std::string Container;  // sent only when not empty
  bool Previous = false;
};

// What a download copied, and the copy's own error (a body read or writer failure).
struct DownloadResult {
  int64_t bytes = 0;
  base::Error error;
};

// Server URL and token, fixed at construction. Every operation takes the caller's context first;
// cancelling it or passing its deadline aborts the request. Safe to use from several threads.
class Client {
 public:
  // Consumes the body of a success response; returns why it could not.
  using Decode = std::function<base::Error(base::Reader&)>;

  const std::string& server() const { return server_; }
  const std::string& token() const { return token_; }

  // A copy whose JSON calls are bounded by |timeout| instead of 30 seconds.
  Client WithTimeout(HttpClient::Duration timeout) const;
  // A copy that decodes at most |limit| bytes of an answer instead of kMaxBodyBytes (tests).
  Client WithBodyLimit(uint64_t limit) const;

  // The request routine of the JSON calls: sends |body| (when given) as compact JSON to
  // server + |path|; 403 and 428 give the sentinels, other statuses >= 300 readServerError, and a
  // success body goes to |out| (when given) as it streams in, at most kMaxBodyBytes of it.
  // Errors: "marshal body: ...", "build request: ...", "<METHOD> <path>: <transport error>",
  // "decode response: ..." (also "exceeded max body size of N bytes", and "cannot allocate
  // memory" when the answer does not fit in memory).
  base::Error Do(const base::Context& ctx, std::string_view method, std::string_view path,
                 const base::Value* body, const Decode& out) const;

  // POST /api/auth/device, without a token.
  base::Result<DeviceStart> StartDeviceFlow(const base::Context& ctx) const;
  // POST /api/auth/token with {"deviceCode","label"}; 428 gives ErrAuthorizationPending, 403
  // ErrAccessDenied.
  base::Result<TokenResponse> PollDeviceToken(const base::Context& ctx,
                                              std::string_view device_code,
                                              std::string_view label) const;
  // GET /api/auth/me: the "user" member of the answer (empty when absent).
  base::Result<User> Me(const base::Context& ctx) const;
  // GET /api/v1/domains: a bare JSON array (null gives no domains).
  base::Result<DomainList> ListDomains(const base::Context& ctx) const;
  // The request of ListDomains, handing the body to |decode| as it streams in (for callers that
  // decode the list one record at a time). Errors as Do.
  base::Error ListDomainsBody(const base::Context& ctx, const Decode& decode) const;
  // GET /api/v1/domains/{id}; the id is placed unescaped.
  base::Result<Domain> GetDomain(const base::Context& ctx, std::string_view id) const;
  // GET /api/v1/domains/{id}/status.
  base::Result<DomainStatus> GetDomainStatus(const base::Context& ctx, std::string_view id) const;
  // POST /api/v1/domains with {"name": name, "spec": spec}.
  base::Result<CreateDomainResponse> CreateDomain(const base::Context& ctx, std::string_view name,
                                                  const base::Value& spec) const;
  // The first listed domain whose name equals |name| byte for byte, or none; fails as
  // ListDomains fails. Memory follows one record, however long the list.
  base::Result<std::optional<Domain>> FindDomainByName(const base::Context& ctx,
                                                       std::string_view name) const;
  // PATCH /api/v1/domains/{id} with |patch| itself as the body; the answer is ignored.
  base::Error UpdateDomain(const base::Context& ctx, std::string_view id,
                           const base::Value& patch) const;
  // DELETE /api/v1/domains/{id}; the answer is ignored.
  base::Error DeleteDomain(const base::Context& ctx, std::string_view id) const;
  // Declared for completeness: the console offers no revocation, so nothing is sent.
  base::Error RevokeCurrentToken(const base::Context& ctx) const;

  // GET /api/v1/domains/{id}/logs?<query> as text/plain without a time-out, copying the body to
  // |out| chunk by chunk as it arrives. Cancellation of |ctx| ends it with success. Errors:
  // "build request: ...", "GET <target>: ...", readServerError for statuses >= 300 (nothing
  // written), "read log stream: ..." for a failed read or write.
  base::Error StreamDomainLogs(const base::Context& ctx, std::string_view id, base::Writer& out,
                               LogsOptions opts) const;

  // GET /api/v1/cli/latest: the newest release, or none when the server answers 404 or 503.
  // Transport errors come back unchanged; bad bodies (limited as Do's) give
  // "decode release manifest: ...".
  base::Result<std::optional<ReleaseManifest>> LatestCLIRelease(const base::Context& ctx) const;
  // GET server + |path| without a time-out, copying the body to |out|. A |path| that does not
  // begin with "/" is refused without a request ("release asset url "..." is not a path on the
  // server"). Transport errors give "download: ..."; statuses >= 300 readServerError with
  // nothing written. With |idle_limit|, a wait that long for the next bytes ends it with an
  // error that is (or wraps) ErrIdleLimit().
  DownloadResult DownloadCLIRelease(
      const base::Context& ctx, std::string_view path, base::Writer& out,
      std::optional<HttpClient::Duration> idle_limit = std::nullopt) const;

 private:
  friend Client New(std::string_view server, std::string_view token);
  Client(std::string server, std::string token)
      : server_(std::move(server)), token_(std::move(token)), http_(kRequestTimeout) {}

  // A request for server + |target| with the common headers and the given Accept value. Fails,
  // without naming the token, when the token cannot stand in a header (TokenHeaderProblem).
  base::Result<HttpRequest> newRequest(std::string_view method, std::string_view target,
                                       std::string_view accept,
                                       std::optional<std::string> body = std::nullopt) const;

  // readServerError for |r| with the token hidden.
  base::Error serverError(HttpResponse& r) const;

  std::string server_;
  std::string token_;
  HttpClient http_;
  uint64_t body_limit_ = kMaxBodyBytes;
};

// A client for |server| (every trailing "/" removed) sending |token| when not empty. Never fails;
// a bad server URL shows up at the first request.
Client New(std::string_view server, std::string_view token);

// Why |token| cannot follow "Bearer " in an HTTP header value as it is, or "" when it can: it
// "holds a control character" (CR, LF, NUL, DEL or another C0 control but the tab, which end, cut
// or split the header) or "begins or ends with a blank" (a space or tab there is not part of the
// value a server reads). A tab inside it is carried like any other byte.
std::string_view TokenHeaderProblem(std::string_view token);

// The query of a log request: keys sorted, form-escaped ("a b+c" -> "a+b%2Bc"); empty when no
// option is set.
std::string LogsQuery(const LogsOptions& opts);

}  // namespace client
