/*
 * Checks how ParseOptions turns an argument list into DevOptions, which lists it refuses, and how
 * BaseURL writes a server's address. One test runs a table of --listen values through the parser,
 * and the other covers the defaults, both ways of spelling a flag, and lists that must fail.
 */
#include "devconsole/options.h"

#include <gtest/gtest.h>

namespace devconsole {
namespace {

TEST(ParseOptionsTest, ListenAcceptsOnlyLoopback) {
  struct Case {
    std::string listen;
    std::string host;  // empty: refused
    int port;
  };
  const Case cases[] = {
      {"127.0.0.1:8480", "127.0.0.1", 8480},
      {"127.1.2.3:0", "127.1.2.3", 0},
      {"localhost:9000", "127.0.0.1", 9000},
      {"[::1]:80", "::1", 80},
      {"0.0.0.0:8480", "", 0},
      {"192.168.1.2:8480", "", 0},
      {"[::]:8480", "", 0},
      {"example.com:80", "", 0},
      {"127.0.0.1", "", 0},
      {"127.0.0.1:65536", "", 0},
      {"127.0.0.1:-1", "", 0},
  };
  for (const Case& c : cases) {
    auto got = ParseOptions({"--listen", c.listen});
    ASSERT_EQ(got.ok(), !c.host.empty()) << c.listen;
    // A refused value holds no options to compare, and the assertion above has already matched the
    // refusal to the table.
    if (!got) continue;
    EXPECT_EQ(got->host, c.host) << c.listen;
    EXPECT_EQ(got->port, c.port) << c.listen;
  }
  EXPECT_EQ(BaseURL("::1", 80), "http://[::1]:80");
  EXPECT_EQ(BaseURL("127.0.0.1", 8480), "http://127.0.0.1:8480");
  // Over https the host passed in is replaced by "localhost".
  EXPECT_EQ(BaseURL("127.0.0.1", 8443, true), "https://localhost:8443");
}

TEST(ParseOptionsTest, ValuesDefaultsAndErrors) {
  auto d = ParseOptions({});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->port, 8480);
  EXPECT_EQ(d->release_version, "v9.9.9");
  EXPECT_EQ(d->ready_after, 3);
  EXPECT_EQ(d->log_interval_ms, 500);

  EXPECT_FALSE(d->gzip);

  // Zero is valid for --ready-after, while --log-interval-ms 0 is refused below.
  auto o = ParseOptions({"--data=/tmp/x.json", "--auto-approve", "2", "--auto-user", "alice",
                         "--ready-after", "0", "--log-interval-ms=50", "--gzip", "--help"});
  ASSERT_TRUE(o) << o.error().message();
  EXPECT_EQ(o->data_file, "/tmp/x.json");
  EXPECT_EQ(o->auto_approve, 2);
  EXPECT_EQ(o->auto_user, "alice");
  EXPECT_EQ(o->ready_after, 0);
  EXPECT_EQ(o->log_interval_ms, 50);
  EXPECT_TRUE(o->gzip);
  EXPECT_TRUE(o->help);

  auto tls = ParseOptions({"--tls-cert", "cert.pem", "--tls-key=key.pem"});
  ASSERT_TRUE(tls) << tls.error().message();
  EXPECT_EQ(tls->tls_cert, "cert.pem");
  EXPECT_EQ(tls->tls_key, "key.pem");

  // In order: an unknown flag, a missing value, a negative count, a zero interval, a number with a
  // unit, either TLS flag without its partner, and a value given to a switch.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--nope"},
                                               {"--data"},
                                               {"--auto-approve", "-1"},
                                               {"--log-interval-ms", "0"},
                                               {"--ready-after", "3s"},
                                               {"--tls-cert", "cert.pem"},
                                               {"--tls-key", "key.pem"},
                                               {"--gzip=yes"}}) {
    EXPECT_FALSE(ParseOptions(args)) << args[0];
  }
}

}  // namespace
}  // namespace devconsole
