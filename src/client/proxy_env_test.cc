/*
 * Runs a table of proxy strings through the endpoint splitter and compares scheme, host and port,
 * with no environment or network involved.
 */
#include "client/proxy_env.h"

#include <gtest/gtest.h>

namespace client {
namespace {

TEST(ProxyEndpointOf, SchemeHostAndThePortLibcurlUsesWithoutCredentials) {
  // "p@ss" pins the split at the last '@', and the bare "[::1]" checks that its inner colons are
  // not read as a port.
  struct Case {
    std::string proxy;
    ProxyEndpoint want;
  } cases[] = {
      {"127.0.0.1", {"http", "127.0.0.1", "1080"}},
      {"proxy.example:3128", {"http", "proxy.example", "3128"}},
      {"HTTPS://Proxy.example/some/path", {"https", "Proxy.example", "443"}},
      {"https://proxy.example:8443?x=1", {"https", "proxy.example", "8443"}},
      {"socks5h://user:pw@[::1]", {"socks5h", "[::1]", "1080"}},
      {"http://user:p@ss@[::1]:3128/", {"http", "[::1]", "3128"}},
      {"user:pw@proxy.example:3128", {"http", "proxy.example", "3128"}},
      {"ftp://proxy.example:21", {"ftp", "proxy.example", "21"}},
  };
  for (const Case& c : cases) {
    const ProxyEndpoint got = ProxyEndpointOf(c.proxy);
    // These checks don't stop the loop, and each prints its input to identify the failing row.
    EXPECT_EQ(got.scheme, c.want.scheme) << c.proxy;
    EXPECT_EQ(got.host, c.want.host) << c.proxy;
    EXPECT_EQ(got.port, c.want.port) << c.proxy;
  }
}

}  // namespace
}  // namespace client
