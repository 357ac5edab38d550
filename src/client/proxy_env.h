// The proxy settings of a request, taken from the environment the way command-line HTTP clients
// take them.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace client {

// What libcurl is told: the proxy for the request and the hosts it reaches directly. Applies to
// every hop of the request, redirects included.
struct ProxySettings {
  std::string proxy;     // the proxy URL; empty: no proxy at all
  std::string no_proxy;  // comma-separated hosts, domains and address ranges reached directly
  std::string variable;  // the variable that named the proxy ("HTTPS_PROXY")
};

// Looks up an environment variable: its value, or null when unset.
using EnvLookup = std::function<const char*(const char*)>;

// The settings for a request whose URL has |scheme| ("http" or "https"). https uses HTTPS_PROXY,
// else https_proxy; http uses HTTP_PROXY, else http_proxy, except that HTTP_PROXY is ignored when
// REQUEST_METHOD is set (in a CGI program it may come from a client's "Proxy:" header). Empty
// values count as unset; ALL_PROXY is not used. NO_PROXY (else no_proxy) lists the hosts reached
// directly; an entry "*" means no proxy for any host. Loopback (localhost, 127.0.0.0/8, ::1) is
// always reached directly.
ProxySettings ProxyFromEnvironment(std::string_view scheme, const EnvLookup& getenv);

// Where a proxy URL sends requests, as errors name it: never the credentials the URL may hold.
struct ProxyEndpoint {
  std::string scheme;  // in lower case; "http" when the URL names none
  std::string host;    // IPv6 addresses in brackets
  std::string port;    // when the URL names none, libcurl's: 443 for https, else 1080
};

// The endpoint of |proxy| ("user:pw@proxy.example:3128", "socks5h://[::1]"...).
ProxyEndpoint ProxyEndpointOf(std::string_view proxy);

}  // namespace client
