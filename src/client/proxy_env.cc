/*
 * Picks the proxy for a request from environment variables, and splits a proxy URL into scheme,
 * host and port for error texts. The two jobs share no state: the environment is reached only
 * through the passed-in lookup, and the splitter works on any string, set or not. A "*" in the
 * user's exception list overrides whichever proxy was found.
 */
#include "client/proxy_env.h"

#include "base/utf8.h"

namespace client {
namespace {

// Hosts that never go through a proxy, in the form libcurl's exception list understands.
constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1";

// The value of the first of |names| that is set and not empty; its name goes to |*found|.
std::string FirstSet(const EnvLookup& getenv, std::initializer_list<const char*> names,
                     std::string* found = nullptr) {
  for (const char* name : names) {
    const char* v = getenv(name);
    // An empty value does not stop the search, so with HTTPS_PROXY="" a filled https_proxy still
    // wins.
    if (v != nullptr && *v != '\0') {
      if (found != nullptr) *found = name;
      return v;
    }
  }
  return "";
}

// True when one entry of the comma-separated |list| is "*".
bool MatchesEveryHost(std::string_view list) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    // Only a whole entry counts: "a.example, *" matches, "*.example" does not.
    if (base::TrimSpace(list.substr(0, comma)) == "*") return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

ProxySettings ProxyFromEnvironment(std::string_view scheme, const EnvLookup& getenv) {
  ProxySettings s;
  if (scheme == "https") {
    s.proxy = FirstSet(getenv, {"HTTPS_PROXY", "https_proxy"}, &s.variable);
  } else if (FirstSet(getenv, {"REQUEST_METHOD"}).empty()) {
    s.proxy = FirstSet(getenv, {"HTTP_PROXY", "http_proxy"}, &s.variable);
  } else {
    s.proxy = FirstSet(getenv, {"http_proxy"}, &s.variable);
  }
  const std::string user = FirstSet(getenv, {"NO_PROXY", "no_proxy"});
  if (MatchesEveryHost(user)) {
    s.proxy.clear();
    s.variable.clear();
  }
  s.no_proxy = user.empty() ? std::string(kLoopback) : user + "," + std::string(kLoopback);
  return s;
}

ProxyEndpoint ProxyEndpointOf(std::string_view proxy) {
  ProxyEndpoint e;
  e.scheme = "http";
  if (size_t sep = proxy.find("://"); sep != std::string_view::npos) {
    e.scheme = base::LowerASCII(proxy.substr(0, sep));
    proxy.remove_prefix(sep + 3);
  }
  // Cut the path and query first, or an '@' or ':' in them would be taken for a separator below.
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  if (size_t at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
  size_t colon = proxy.rfind(':');
  // An IPv6 address has colons of its own, so only one right after the ']' starts a port: "[::1]"
  // has none, "[::1]:3128" gives 3128.
  if (!proxy.empty() && proxy.front() == '[') {
    const size_t close = proxy.find(']');
    colon = close != std::string_view::npos && close + 1 < proxy.size() && proxy[close + 1] == ':'
                ? close + 1
                : std::string_view::npos;
  }
  e.host = proxy.substr(0, colon);
  if (colon != std::string_view::npos) e.port = proxy.substr(colon + 1);
  if (e.port.empty()) e.port = e.scheme == "https" ? "443" : "1080";
  return e;
}

}  // namespace client
