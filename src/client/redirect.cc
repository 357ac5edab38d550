/*
 * Builds the next request of a redirect chain, judging schemes and hosts as libcurl parses them.
 * The scheme checks come first, and the method and body are settled before the headers, because
 * the header filter asks whether a body is left. Headers are copied from the last hop, not the
 * first request, so one dropped earlier does not return.
 */
#include "client/redirect.h"

#include <algorithm>
#include <string>

#include "base/utf8.h"
#include "client/curl_api.h"
#include "client/curl_handles.h"

namespace client {
namespace {

struct SchemeHost {
  std::string scheme, host;  // lower case; empty when the URL cannot be read
};

// A part that cannot be read stays empty; the caller then refuses the scheme or treats the host as
// foreign.
SchemeHost Parse(const CurlApi& api, std::string_view url) {
  SchemeHost out;
  const CurlUrl u = NewCurlUrl(api);
  if (u == nullptr) return out;
  if (api.url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
    for (auto [part, field] :
         {std::pair{CURLUPART_SCHEME, &out.scheme}, std::pair{CURLUPART_HOST, &out.host}}) {
      CurlText text;
      if (GetUrlPart(api, u.get(), part, 0, &text) == CURLUE_OK) {
        *field = base::LowerASCII(text.get());
      }
    }
  }
  return out;
}

bool IsCredential(std::string_view name) {
  return base::EqualFoldASCII(name, "authorization") || base::EqualFoldASCII(name, "cookie");
}

}  // namespace

bool FollowsRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

base::Result<HttpRequest> FollowRedirect(const HttpRequest& first, const HttpRequest& hop, int code,
                                         std::string_view target) {
  auto api = LoadCurl();
  if (!api.ok()) return api.error();
  const SchemeHost from = Parse(**api, hop.url);
  const SchemeHost to = Parse(**api, target);
  if (from.scheme == "https" && !to.scheme.empty() && to.scheme != "https") {
    return base::errorf("refused to follow a redirect from https to " + to.scheme);
  }
  // An unreadable target also ends here, since the check above lets an empty scheme pass.
  if (to.scheme != "http" && to.scheme != "https") {
    return base::errorf("unsupported protocol scheme");
  }

  std::string method = hop.method;
  std::optional<std::string> body = hop.body;
  // After a 302, a POST becomes a GET, while a PUT keeps its method and body.
  if ((code == 303 && method != "HEAD") || ((code == 301 || code == 302) && method == "POST")) {
    method = "GET";
    body.reset();
  }
  auto next = NewHttpRequest(method, target, std::move(body));
  if (!next.ok()) return next.error();
  // Two unreadable hosts would compare equal, so an empty one is ruled out first.
  const bool same_host = !to.host.empty() && to.host == Parse(**api, first.url).host;
  for (const HttpHeader& h : hop.headers) {
    if (IsCredential(h.first) && !same_host) continue;
    if (!next->body && base::EqualFoldASCII(h.first, "content-type")) continue;
    next->headers.push_back(h);
  }
  return next;
}

}  // namespace client
