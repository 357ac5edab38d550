#include "client/proxy_env.h"

#include "base/utf8.h"

namespace client {
namespace {

// Hosts that never go through a proxy, in the form libcurl's exception list understands.
constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1";

// The value of the first of |names| that is set and not empty.
std::string FirstSet(const EnvLookup& getenv, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* v = getenv(name);
    if (v != nullptr && *v != '\0') return v;
  }
  return "";
}

// True when one entry of the comma-separated |list| is "*".
bool MatchesEveryHost(std::string_view list) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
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
    s.proxy = FirstSet(getenv, {"HTTPS_PROXY", "https_proxy"});
  } else if (FirstSet(getenv, {"REQUEST_METHOD"}).empty()) {
    s.proxy = FirstSet(getenv, {"HTTP_PROXY", "http_proxy"});
  } else {
    s.proxy = FirstSet(getenv, {"http_proxy"});
  }
  const std::string user = FirstSet(getenv, {"NO_PROXY", "no_proxy"});
  if (MatchesEveryHost(user)) s.proxy.clear();
  s.no_proxy = user.empty() ? std::string(kLoopback) : user + "," + std::string(kLoopback);
  return s;
}

}  // namespace client
