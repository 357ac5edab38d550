// Following a redirect: which request goes next, and whether the token goes with it.
#pragma once

#include <string_view>

#include "base/result.h"
#include "client/http.h"

namespace client {

// At most this many redirects are followed for one request.
inline constexpr int kMaxRedirects = 10;

// True for the statuses whose Location is followed: 301, 302, 303, 307 and 308.
bool FollowsRedirect(int code);

// The request that follows the answer |code| to |hop| pointing at |target| (an absolute URL), for
// a caller that asked for |first|:
//   - 303 turns every method but HEAD into GET, and 301 and 302 turn POST into GET, without a body
//     or its Content-Type; 307 and 308 repeat the method and the body;
//   - the credentials (Authorization, Cookie) go along only while the target's host is |first|'s
//     host (any port), and once left behind they stay behind;
//   - an https request never continues over anything but https ("refused to follow a redirect
//     from https to http"), and only http and https are followed ("unsupported protocol scheme").
base::Result<HttpRequest> FollowRedirect(const HttpRequest& first, const HttpRequest& hop, int code,
                                         std::string_view target);

}  // namespace client
