#include "client/http.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <future>
#include <thread>

#include "devconsole/http_gzip.h"
#include "testing/http_server.h"
#include "testing/private_namespaces.h"
#include "testing/raw_server.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace client {
namespace {

using testing_support::HttpServer;
using testing_support::RawServer;
using testing_support::ScopedEnv;
using testing_support::Seen;
using namespace std::chrono_literals;

// Reads the whole body in reads of |chunk| bytes.
base::Result<std::string> ReadAll(HttpResponse& r, size_t chunk = 4096) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    auto n = r.Read(buf.data(), buf.size());
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

base::Result<std::unique_ptr<HttpResponse>> Get(const std::string& url,
                                                const base::Context& ctx = {},
                                                std::optional<HttpClient::Duration> timeout = {}) {
  auto req = NewHttpRequest("GET", url);
  if (!req.ok()) return req.error();
  return HttpClient(timeout).Do(ctx, *req);
}

TEST(NewHttpRequest, RejectsUnusableURLs) {
  struct Case {
    std::string url;
    std::string error;  // empty: accepted
  } cases[] = {
      {"http://127.0.0.1:8080/api", ""},
      {"https://console.example/api/v1/domains", ""},
      {"/api/v1/domains", "invalid URL \"/api/v1/domains\": missing protocol scheme"},
      {"ftp://host/x", "invalid URL \"ftp://host/x\": unsupported protocol scheme \"ftp\""},
      {"http://host:99999/x", "invalid URL \"http://host:99999/x\": invalid port"},
      {"http://exa mple/x", "invalid URL \"http://exa mple/x\": malformed URL"},
      {"http://host/a b/\xC3\xA9", ""},
      {"http://:80/x", "invalid URL \"http://:80/x\": missing host"},
      // Controls and broken escapes make no URL; they are never sent in any form.
      {"http://host/a\x01"
       "b",
       "invalid URL \"http://host/a\\x01b\": invalid control character in URL"},
      {"http://host/a\nHost: x",
       "invalid URL \"http://host/a\\nHost: x\": invalid control character in URL"},
      {std::string("http://host/a\0b", 15),
       "invalid URL \"http://host/a\\x00b\": invalid control character in URL"},
      {"http://host/a\x7f", "invalid URL \"http://host/a\\x7f\": invalid control character in URL"},
      {"http://host/%zz", "invalid URL \"http://host/%zz\": invalid URL escape \"%zz\""},
      {"http://host/a%4", "invalid URL \"http://host/a%4\": invalid URL escape \"%4\""},
      {"http://host/a?q=%", "invalid URL \"http://host/a?q=%\": invalid URL escape \"%\""},
      {"http://host/a%2Fb/%7e?q=%C3%A9", ""},
  };
  for (const Case& c : cases) {
    auto req = NewHttpRequest("GET", c.url);
    if (c.error.empty()) {
      EXPECT_TRUE(req.ok()) << c.url << ": " << req.error().message();
    } else {
      ASSERT_FALSE(req.ok()) << c.url;
      EXPECT_EQ(req.error().message(), c.error);
    }
  }
}

TEST(HttpClient, SendsThePathExactlyAsWritten) {
  HttpServer s;
  s.server.Get(".*", [&](const httplib::Request& req, httplib::Response& res) {
    s.Record(req);
    res.status = 204;
  });
  for (std::string path :
       {"/api/v1/domains/..", "/api/v1/domains/../x", "/a/./b/.", "/a//b", "/%2e%2E/c", "/a b"}) {
    auto resp = Get(s.url() + path);
    ASSERT_TRUE(resp.ok()) << path << ": " << resp.error().message();
    EXPECT_EQ(s.last().target, path == "/a b" ? "/a%20b" : path);
  }
}

TEST(HttpRequest, SetHeaderReplacesEveryEarlierValue) {
  HttpRequest req{"GET", "http://x/", {{"accept", "a"}, {"X", "1"}, {"ACCEPT", "b"}}, std::nullopt};
  req.SetHeader("Accept", "c");
  EXPECT_EQ(req.headers, (std::vector<HttpHeader>{{"X", "1"}, {"Accept", "c"}}));
}

TEST(HttpClient, StatusTextUsesTheServersPhraseOrTheStandardOne) {
  struct Case {
    std::string status_line;
    std::string status;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", "404 Not Found"},
      {"HTTP/1.1 404", "404 Not Found"},
      {"HTTP/1.1 404 ", "404 Not Found"},
      {"HTTP/1.1 418 Short And Stout", "418 Short And Stout"},
      {"HTTP/1.1 500 Internal  Error", "500 Internal  Error"},
      {"HTTP/1.0 599", "599"},
  };
  for (const Case& c : cases) {
    RawServer server(c.status_line + "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi");
    auto resp = Get(server.url() + "/x");
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ((*resp)->status(), c.status);
    EXPECT_EQ((*resp)->header("content-length"), "2");
    EXPECT_EQ(*ReadAll(**resp), "hi");
  }
}

TEST(HttpClient, FollowsRedirectsAndStopsAfterTen) {
  HttpServer s;
  s.server.Get("/loop",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  s.server.Get("/moved",
               [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/final"); });
  s.server.Get("/final", [&](const httplib::Request& req, httplib::Response& res) {
    s.Record(req);
    res.set_content("done", "text/plain");
  });

  auto ok = Get(s.url() + "/moved");
  ASSERT_TRUE(ok.ok()) << ok.error().message();
  EXPECT_EQ((*ok)->status(), "200 OK");
  EXPECT_EQ(*ReadAll(**ok), "done");

  auto loop = Get(s.url() + "/loop");
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().message(), "stopped after 10 redirects");
}

TEST(HttpClient, LargeBodyArrivesWholeThroughTheBoundedBuffer) {
  HttpServer s;
  std::string body(8 << 20, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7) % 26);
  s.server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(body, "application/octet-stream");
  });
  auto resp = Get(s.url() + "/big");
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  // Slow, small reads keep the transfer paused most of the time.
  auto got = ReadAll(**resp, 1000);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_TRUE(*got == body);
}

TEST(HttpClient, BrokenResponsesAreErrors) {
  struct Case {
    std::string reply;
    std::string head_error;  // error of Do; empty: Do succeeds and the body read fails
    std::string body_error;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789", "", "unexpected EOF"},
      {"garbage\r\n\r\n", "malformed HTTP response", ""},
  };
  for (const Case& c : cases) {
    RawServer server(c.reply);
    auto resp = Get(server.url() + "/x");
    if (!c.head_error.empty()) {
      ASSERT_FALSE(resp.ok());
      EXPECT_EQ(resp.error().message(), c.head_error);
      continue;
    }
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    auto body = ReadAll(**resp);
    ASSERT_FALSE(body.ok());
    EXPECT_EQ(body.error().message(), c.body_error);
  }
}

TEST(HttpClient, ConnectionRefusedNamesTheAddress) {
  const int port = testing_support::ClosedPort();
  auto resp = Get("http://127.0.0.1:" + std::to_string(port) + "/x");
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message(),
            "connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
}

TEST(HttpClient, TimeOutCoversAServerThatNeverAnswers) {
  RawServer silent("");
  HttpServer front;  // the time-out counts across redirects
  front.server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(silent.url() + "/x");
  });
  for (const std::string& url : {silent.url() + "/x", front.url() + "/x"}) {
    auto resp = Get(url, {}, 300ms);
    ASSERT_FALSE(resp.ok()) << url;
    EXPECT_EQ(resp.error().message(), "timed out after 300ms") << url;
  }
}

TEST(HttpClient, TimeOutCoversTheBody) {
  HttpServer s;
  s.server.Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("x", 1);
      s.Wait(std::chrono::hours(1));  // until the server closes
      sink.done();
      return true;
    });
  });
  auto resp = Get(s.url() + "/slow", {}, 300ms);
  // On a machine too loaded to get the head through within the time-out, the request itself
  // times out; otherwise reading the body does.
  base::Result<std::string> body =
      resp.ok() ? ReadAll(**resp) : base::Result<std::string>(resp.error());
  ASSERT_FALSE(body.ok());
  EXPECT_EQ(body.error().message(), "timed out after 300ms");
}

TEST(HttpClient, CancelFromAnotherThreadWakesAWaitingRequest) {
  RawServer silent("");
  base::Context ctx = base::Context().WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto resp = Get(silent.url() + "/x", ctx);
  canceller.join();
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(base::is(resp.error(), base::ErrCanceled())) << resp.error().message();
}

TEST(HttpClient, DeadlineEndsAWaitingRequest) {
  RawServer silent("");
  auto resp = Get(silent.url() + "/x", base::Context().WithTimeout(200ms));
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(base::is(resp.error(), base::ErrDeadlineExceeded())) << resp.error().message();
}

// A name lookup that gets no answer ends with its request, however long the resolver would go on
// asking: the caller's deadline (the limits of completion and of the upgrade notice), a cancel
// (Ctrl-C) and the request's own time-out all hold, and nothing waits for the lookup afterwards.
TEST(HttpClient, LimitsHoldWhileTheNameServerIsSilent) {
  if (!testing_support::InPrivateNamespaces()) {
    // Unbounded, each case below would last the resolver's minutes.
    testing_support::RerunInPrivateNamespaces(90s);
    return;
  }
  {
    auto resp = Get("http://deadline.oxlen.test/x", base::Context().WithTimeout(200ms));
    ASSERT_FALSE(resp.ok());
    EXPECT_TRUE(base::is(resp.error(), base::ErrDeadlineExceeded())) << resp.error().message();
  }
  {
    base::Context ctx = base::Context().WithCancel();
    std::thread canceller([&] {
      EXPECT_TRUE(testing_support::AwaitNameQuery("cancel.oxlen.test", 60s));
      ctx.Cancel();
    });
    auto resp = Get("http://cancel.oxlen.test/x", ctx);
    canceller.join();
    ASSERT_FALSE(resp.ok());
    EXPECT_TRUE(base::is(resp.error(), base::ErrCanceled())) << resp.error().message();
  }
  {
    auto resp = Get("https://timeout.oxlen.test/x", {}, 300ms);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message(), "timed out after 300ms");
  }
}

TEST(HttpClient, AlreadyCancelledContextSendsNothing) {
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  base::Context ctx = base::Context().WithCancel();
  ctx.Cancel();
  auto resp = Get(server.url() + "/x", ctx);
  ASSERT_FALSE(resp.ok());
  EXPECT_TRUE(base::is(resp.error(), base::ErrCanceled()));
  EXPECT_EQ(server.accepted(), 0);
}

TEST(HttpClient, TLSToAPlainHTTPPortFails) {
  HttpServer plain;
  auto resp = Get("https://127.0.0.1:" + std::to_string(plain.port()) + "/x", {}, 5s);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message().rfind("tls handshake failed", 0), 0u) << resp.error().message();
}

TEST(HttpClient, UntrustedCertificateFails) {
  testing_support::TempDir dir;
  const std::string cert = dir.file("cert.pem"), key = dir.file("key.pem");
  const std::string cmd =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
      "-addext subjectAltName=IP:127.0.0.1 -keyout " +
      key + " -out " + cert + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl cannot make a test certificate";
  HttpServer tls(cert, key);
  ASSERT_TRUE(tls.server.is_valid());
  std::atomic<bool> reached{false};
  tls.server.Get("/x", [&](const httplib::Request&, httplib::Response& res) {
    reached = true;
    res.set_content("secret", "text/plain");
  });
  auto resp = Get(tls.url() + "/x", {}, 5s);
  ASSERT_FALSE(resp.ok());
  EXPECT_EQ(resp.error().message(), "tls: server certificate not trusted: self-signed certificate");
  EXPECT_FALSE(reached);
}

TEST(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
  HttpServer s;
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    s.Record(req);
    res.status = 204;
  };
  s.server.Post("/p", handler);
  s.server.Patch("/p", handler);
  s.server.Delete("/p", handler);
  struct Case {
    std::string method;
    std::optional<std::string> body;
  } cases[] = {
      {"POST", std::nullopt}, {"POST", "{}"}, {"PATCH", "{\"a\":1}"}, {"DELETE", std::nullopt}};
  for (const Case& c : cases) {
    auto req = NewHttpRequest(c.method, s.url() + "/p", c.body);
    ASSERT_TRUE(req.ok());
    req->SetHeader("X-Test", "1");
    if (c.body) req->SetHeader("Content-Type", "application/json");
    auto resp = HttpClient().Do({}, *req);
    ASSERT_TRUE(resp.ok()) << resp.error().message();
    EXPECT_EQ((*resp)->status(), "204 No Content");
    auto seen = s.last();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.body, c.body.value_or(""));
    EXPECT_EQ(seen.get("X-Test"), "1");
    EXPECT_EQ(seen.get("Content-Type"), c.body ? "application/json" : "") << c.method;
    EXPECT_FALSE(seen.has("Expect"));
  }
}

// Every proxy variable unset, then |set| applied, for one scope.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::vector<std::pair<const char*, std::string>>& set) {
    for (const char* name : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                             "all_proxy", "NO_PROXY", "no_proxy", "REQUEST_METHOD"}) {
      std::optional<std::string> value;
      for (const auto& [k, v] : set) {
        if (std::string_view(k) == name) value = v;
      }
      vars_.push_back(std::make_unique<ScopedEnv>(name, value));
    }
  }

 private:
  std::vector<std::unique_ptr<ScopedEnv>> vars_;
};

std::string Reply(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

TEST(HttpClient, ProxyFromTheEnvironmentAndLoopbackAlwaysDirect) {
  RawServer proxy(Reply("proxied"));
  RawServer direct(Reply("direct"));
  RawServer direct2(Reply("direct"), "127.0.0.2");
  RawServer direct6(Reply("direct"), "::1");
  const std::string port = std::to_string(direct.port());
  // No loopback address to the proxy rules, yet a direct connection to it ends at 127.0.0.1 (on
  // Linux the unspecified address stands for the local host): nothing leaves the machine.
  const std::string far = "http://0.0.0.0:" + port + "/x";
  const std::string p = proxy.url();
  struct Case {
    std::vector<std::pair<const char*, std::string>> env;
    std::string url;
    std::string via;
  } cases[] = {
      {{{"HTTP_PROXY", p}}, far, "proxied"},
      {{{"http_proxy", p}}, far, "proxied"},
      {{}, far, "direct"},
      {{{"HTTPS_PROXY", p}, {"https_proxy", p}}, far, "direct"},
      {{{"ALL_PROXY", p}, {"all_proxy", p}}, far, "direct"},
      // A CGI program's HTTP_PROXY may come from a client's "Proxy:" header: ignored there.
      {{{"HTTP_PROXY", p}, {"REQUEST_METHOD", "GET"}}, far, "direct"},
      {{{"HTTP_PROXY", "http://127.0.0.1:1"}, {"http_proxy", p}, {"REQUEST_METHOD", "GET"}},
       far,
       "proxied"},
      {{{"http_proxy", p}, {"NO_PROXY", "*"}}, far, "direct"},
      {{{"http_proxy", p}, {"no_proxy", "*"}}, far, "direct"},
      {{{"HTTP_PROXY", p}, {"NO_PROXY", "example.com, *"}}, far, "direct"},
      {{{"HTTP_PROXY", p}, {"NO_PROXY", "0.0.0.0"}}, far, "direct"},
      {{{"HTTP_PROXY", p}, {"NO_PROXY", "example.com,.example.org"}}, far, "proxied"},
      {{{"http_proxy", p}}, direct.url() + "/x", "direct"},
      {{{"http_proxy", p}}, "http://localhost:" + port + "/x", "direct"},
      {{{"http_proxy", p}}, direct2.url() + "/x", "direct"},
      {{{"http_proxy", p}, {"NO_PROXY", "*"}}, direct2.url() + "/x", "direct"},
      {{{"http_proxy", p}, {"NO_PROXY", "example.com"}}, direct2.url() + "/x", "direct"},
      {{{"http_proxy", p}}, direct6.url() + "/x", "direct"},
  };
  for (const Case& c : cases) {
    ProxyEnvironment env(c.env);
    const size_t proxied_before = proxy.heads().size();
    auto resp = Get(c.url, {}, 10s);
    std::string label = c.url;
    for (const auto& [k, v] : c.env) label += " " + std::string(k) + "=" + v;
    if (!resp.ok()) {
      ADD_FAILURE() << label << ": " << resp.error().message();
      continue;
    }
    EXPECT_EQ(*ReadAll(**resp), c.via) << label;
    const auto heads = proxy.heads();
    if (c.via == "proxied") {
      EXPECT_EQ(heads.size(), proxied_before + 1) << label;
      if (heads.size() > proxied_before) {
        EXPECT_EQ(heads.back().rfind("GET " + c.url + " HTTP/1.1\r\n", 0), 0u) << heads.back();
      }
    } else {
      EXPECT_EQ(heads.size(), proxied_before) << label;
    }
  }
}

TEST(HttpClient, HttpsThroughAProxyIsATunnelThatCarriesNoHeaders) {
  RawServer proxy("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n");
  for (const char* var : {"HTTPS_PROXY", "https_proxy"}) {
    ProxyEnvironment env({{var, proxy.url()}});
    auto req = NewHttpRequest("GET", "https://0.0.0.0:9/x");
    ASSERT_TRUE(req.ok());
    req->SetHeader("Authorization", "Bearer s3cret");
    auto resp = HttpClient(10s).Do({}, *req);
    ASSERT_FALSE(resp.ok());
    EXPECT_EQ(resp.error().message().find("s3cret"), std::string::npos);
    const auto heads = proxy.heads();
    ASSERT_FALSE(heads.empty()) << var << ": " << resp.error().message();
    EXPECT_EQ(heads.back().rfind("CONNECT 0.0.0.0:9 HTTP/1.1\r\n", 0), 0u) << heads.back();
    EXPECT_EQ(heads.back().find("s3cret"), std::string::npos) << heads.back();
    EXPECT_EQ(resp.error().message(), "proxy 127.0.0.1:" + std::to_string(proxy.port()) + " (" +
                                          var + ") refused the connection: 403 Forbidden");
  }
}

TEST(HttpClient, ProxyFailuresNameTheProxyAndWhereItCameFrom) {
  const std::string closed = std::to_string(testing_support::ClosedPort());
  std::string closed2 = closed;
  while (closed2 == closed) closed2 = std::to_string(testing_support::ClosedPort());
  const std::string far = "https://0.0.0.0:9/x";
  // A label longer than a name may hold: every resolver refuses it without sending a query.
  const std::string unresolvable = std::string(64, 'a') + ".invalid";
  const std::string refused = " connection refused";
  struct Case {
    std::vector<std::pair<const char*, std::string>> env;
    std::string url;
    std::string error;
  } cases[] = {
      {{{"HTTPS_PROXY", "http://127.0.0.1:" + closed}},
       far,
       "connect to proxy 127.0.0.1:" + closed + " (HTTPS_PROXY):" + refused},
      {{{"https_proxy", "127.0.0.1:" + closed}},
       far,
       "connect to proxy 127.0.0.1:" + closed + " (https_proxy):" + refused},
      {{{"HTTP_PROXY", "http://user:s3cret@127.0.0.1:" + closed + "/"}},
       "http://0.0.0.0:9/x",
       "connect to proxy 127.0.0.1:" + closed + " (HTTP_PROXY):" + refused},
      {{{"HTTPS_PROXY", "socks5h://[::1]:" + closed}},
       far,
       "connect to proxy [::1]:" + closed + " (HTTPS_PROXY):" + refused},
      {{{"HTTPS_PROXY", "ftp://127.0.0.1:" + closed}},
       far,
       "unsupported proxy scheme \"ftp\" in HTTPS_PROXY"},
      {{{"HTTPS_PROXY", "http://user:s3cret@" + unresolvable + ":3128"}},
       far,
       "could not resolve proxy host " + unresolvable + " (HTTPS_PROXY)"},
      {{{"HTTPS_PROXY", "http://user:s3cret@[::1"}}, far, "malformed proxy URL in HTTPS_PROXY"},
      // Loopback never goes through the proxy: a failure there is the server's own.
      {{{"HTTP_PROXY", "http://127.0.0.1:" + closed}},
       "http://127.0.0.1:" + closed2 + "/x",
       "connect to 127.0.0.1:" + closed2 + ":" + refused},
  };
  for (const Case& c : cases) {
    ProxyEnvironment env(c.env);
    auto resp = Get(c.url, {}, 10s);
    const std::string label = std::string(c.env[0].first) + "=" + c.env[0].second;
    ASSERT_FALSE(resp.ok()) << label;
    EXPECT_EQ(resp.error().message(), c.error) << label;
  }
}

TEST(HttpClient, TrustsWhatTheEnvironmentNamesAndNothingElse) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  HttpServer s(ca.cert(), ca.key());
  s.server.Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    s.Record(req);
    res.set_content("secret", "text/plain");
  });
  const std::string hashed = ca.HashedDir();
  ASSERT_FALSE(hashed.empty());
  const std::string by_name = "https://localhost:" + std::to_string(s.port()) + "/x";
  struct Case {
    std::optional<std::string> file, dir;
    std::string url;
    std::string error;  // empty: trusted
  } cases[] = {
      {std::nullopt, std::nullopt, s.url() + "/x",
       "tls: server certificate not trusted: unable to get local issuer certificate"},
      {ca.ca_file(), std::nullopt, s.url() + "/x", ""},
      {std::nullopt, hashed, s.url() + "/x", ""},
      {std::nullopt, "/nonexistent:" + hashed, s.url() + "/x", ""},
      {ca.ca_file(), std::nullopt, by_name,
       "tls: server certificate not trusted: SSL: no alternative certificate subject name matches "
       "target host name 'localhost'"},
      {"/nonexistent/ca.pem", std::nullopt, s.url() + "/x",
       "tls: SSL_CERT_FILE /nonexistent/ca.pem: no such file or directory"},
      {ca.key(), std::nullopt, s.url() + "/x",
       "tls: cannot load trusted certificates from " + ca.key()},
  };
  size_t trusted = 0;
  for (const Case& c : cases) {
    ScopedEnv file("SSL_CERT_FILE", c.file), dir("SSL_CERT_DIR", c.dir);
    auto req = NewHttpRequest("GET", c.url);
    ASSERT_TRUE(req.ok());
    req->SetHeader("Authorization", "Bearer tok");
    auto resp = HttpClient(10s).Do({}, *req);
    const std::string label = c.file.value_or("-") + " " + c.dir.value_or("-") + " " + c.url;
    if (c.error.empty()) {
      ASSERT_TRUE(resp.ok()) << label << ": " << resp.error().message();
      EXPECT_EQ(*ReadAll(**resp), "secret");
      ++trusted;
    } else {
      ASSERT_FALSE(resp.ok()) << label;
      EXPECT_EQ(resp.error().message(), c.error) << label;
    }
    // The token went out only over connections to a trusted peer.
    EXPECT_EQ(s.seen().size(), trusted) << label;
  }
}

// On a machine without any trusted certificates an https request fails before it connects,
// with a text that names the variable to set; a request in clear text is not held up.
TEST(HttpClient, WithoutTrustedCertificatesHttpsFailsBeforeConnecting) {
  if (!testing_support::InPrivateNamespaces()) {
    testing_support::RerunInPrivateNamespaces(90s);
    return;
  }
  // Every layout the system store is looked for in, and where libcurl was built to look.
  for (const char* dir : {"/etc/ssl", "/etc/pki", "/usr/lib/ssl", "/usr/local/ssl"}) {
    ASSERT_TRUE(testing_support::HideDirectory(dir)) << dir;
  }
  ScopedEnv file("SSL_CERT_FILE", std::nullopt), dir("SSL_CERT_DIR", std::nullopt);
  RawServer raw(Reply("plain"));
  auto https = Get("https://127.0.0.1:" + std::to_string(raw.port()) + "/x", {}, 10s);
  ASSERT_FALSE(https.ok());
  EXPECT_EQ(https.error().message(),
            "tls: no trusted certificates found on this system; set SSL_CERT_FILE to a file of "
            "trusted certificates");
  EXPECT_EQ(raw.accepted(), 0);
  auto plain = Get(raw.url() + "/x", {}, 10s);
  ASSERT_TRUE(plain.ok()) << plain.error().message();
  EXPECT_EQ(*ReadAll(**plain), "plain");
}

// Runs |exchange| on a thread of its own and returns what it gives. An exchange blocked on
// opening |fifo| is let go, after a bound far beyond any honest wait, by opening the FIFO's
// other end, and the test fails: a hang shows as a failure rather than as a stuck suite.
std::string UnlessStuckOn(const std::string& fifo, std::function<std::string()> exchange) {
  auto result = std::async(std::launch::async, std::move(exchange));
  if (result.wait_for(60s) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    while (result.wait_for(100ms) != std::future_status::ready) {
      const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  }
  return result.get();
}

TEST(HttpClient, TrustVariablesNamingNoUsableFileFailBeforeAnythingIsSent) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  testing_support::TempDir dir;
  const std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RawServer raw(Reply("no tls here"));
  const std::string https = "https://127.0.0.1:" + std::to_string(raw.port()) + "/x";
  HttpServer tls(ca.cert(), ca.key());
  tls.server.Get("/x", [&](const httplib::Request& req, httplib::Response& res) {
    tls.Record(req);
    res.set_content("secret", "text/plain");
  });
  HttpServer plain;
  plain.server.Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("plain", "text/plain");
  });
  plain.server.Get("/up", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", tls.url() + "/x");
  });
  const std::string not_regular = " is not a regular file";
  struct Case {
    std::optional<std::string> file, dir;
    std::string url;
    std::string want;  // the error, or the body
  } cases[] = {
      {fifo, std::nullopt, https, "tls: SSL_CERT_FILE " + fifo + not_regular},
      {"/dev/null", std::nullopt, https, "tls: SSL_CERT_FILE /dev/null" + not_regular},
      {dir.path(), std::nullopt, https, "tls: SSL_CERT_FILE " + dir.path() + not_regular},
      {std::nullopt, fifo, https, "tls: SSL_CERT_DIR entry " + fifo + " is not a directory"},
      {ca.ca_file(), "/nonexistent:" + fifo, https,
       "tls: SSL_CERT_DIR entry " + fifo + " is not a directory"},
      // A request in clear text needs no certificates until it meets TLS.
      {fifo, std::nullopt, plain.url() + "/x", "plain"},
      {fifo, std::nullopt, plain.url() + "/up", "tls: SSL_CERT_FILE " + fifo + not_regular},
  };
  for (const Case& c : cases) {
    ScopedEnv file("SSL_CERT_FILE", c.file), dirs("SSL_CERT_DIR", c.dir);
    const int accepted_before = raw.accepted();
    const std::string got = UnlessStuckOn(fifo, [&]() -> std::string {
      auto req = NewHttpRequest("GET", c.url);
      if (!req.ok()) return req.error().message();
      req->SetHeader("Authorization", "Bearer tok");
      auto resp = HttpClient(10s).Do({}, *req);
      if (!resp.ok()) return resp.error().message();
      auto body = ReadAll(**resp);
      return body.ok() ? *body : body.error().message();
    });
    const std::string label = c.file.value_or("-") + " " + c.dir.value_or("-") + " " + c.url;
    EXPECT_EQ(got, c.want) << label;
    EXPECT_EQ(raw.accepted(), accepted_before) << label << ": connected without certificates";
  }
  EXPECT_TRUE(tls.seen().empty()) << "the token went out without certificates to check";
}

TEST(HttpClient, HttpsNeverFollowsARedirectToPlainHttp) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  ScopedEnv trust("SSL_CERT_FILE", ca.ca_file());
  HttpServer plain;
  HttpServer tls(ca.cert(), ca.key());
  auto landing = [](HttpServer& s) {
    return [&s](const httplib::Request& req, httplib::Response& res) {
      s.Record(req);
      res.set_content("landed", "text/plain");
    };
  };
  auto redirect = [](std::string to) {
    return [to](const httplib::Request&, httplib::Response& res) {
      res.status = 307;
      res.set_header("Location", to);
    };
  };
  plain.server.Post("/landing", landing(plain));
  plain.server.Post("/up", redirect(tls.url() + "/landing"));
  tls.server.Post("/landing", landing(tls));
  tls.server.Post("/down", redirect(plain.url() + "/landing"));
  tls.server.Post("/along", redirect("/landing"));

  const std::string body = R"({"env":{"PASSWORD":"hunter2"}})";
  struct Case {
    std::string url;
    std::string error;  // empty: lands on the TLS server
  } cases[] = {
      {tls.url() + "/down", "refused to follow a redirect from https to http"},
      {tls.url() + "/along", ""},
      {plain.url() + "/up", ""},
  };
  for (const Case& c : cases) {
    auto req = NewHttpRequest("POST", c.url, body);
    ASSERT_TRUE(req.ok());
    auto resp = HttpClient(10s).Do({}, *req);
    if (c.error.empty()) {
      ASSERT_TRUE(resp.ok()) << c.url << ": " << resp.error().message();
      EXPECT_EQ(*ReadAll(**resp), "landed");
      EXPECT_EQ(tls.last().body, body);
    } else {
      ASSERT_FALSE(resp.ok()) << c.url;
      EXPECT_EQ(resp.error().message(), c.error);
    }
  }
  EXPECT_TRUE(plain.seen().empty()) << "a body went out in clear text";
}

// Answers every method at |path| with |code| and |location|.
void Redirect(HttpServer& s, const std::string& path, int code, const std::string& location) {
  auto handler = [code, location](const httplib::Request&, httplib::Response& res) {
    res.status = code;
    res.set_header("Location", location);
  };
  s.server.Get(path, handler);
  s.server.Post(path, handler);
  s.server.Patch(path, handler);
  s.server.Delete(path, handler);
}

// Records every request to /landing and answers "landed".
void Landing(HttpServer& s) {
  auto handler = [&s](const httplib::Request& req, httplib::Response& res) {
    s.Record(req);
    res.set_content("landed", "text/plain");
  };
  s.server.Get("/landing", handler);
  s.server.Post("/landing", handler);
  s.server.Patch("/landing", handler);
  s.server.Delete("/landing", handler);
}

// The token follows a redirect only to the host it was sent to, on any port, over http or up to
// https; another host gets neither it nor the cookie, and never again on that request.
TEST(HttpClient, RedirectsTakeTheTokenOnlyToItsHost) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  ScopedEnv trust("SSL_CERT_FILE", ca.ca_file());
  HttpServer a, b, tls1(ca.cert(), ca.key()), tls2(ca.cert(), ca.key());
  for (HttpServer* s : {&a, &b, &tls1, &tls2}) Landing(*s);
  const std::string b_elsewhere = "http://localhost:" + std::to_string(b.port());
  Redirect(a, "/other-port", 301, b.url() + "/landing");
  Redirect(a, "/up", 301, tls1.url() + "/landing");
  Redirect(tls1, "/other-port", 308, tls2.url() + "/landing");
  Redirect(tls1, "/down", 301, a.url() + "/landing");
  Redirect(tls1, "/absolute-path", 302, "/landing");
  Redirect(a, "/dir/relative", 307, "../landing");
  Redirect(a, "/other-host", 302, b_elsewhere + "/landing");
  Redirect(a, "/scheme-relative", 301, "//localhost:" + std::to_string(b.port()) + "/landing");
  Redirect(a, "/away-and-back", 302, b_elsewhere + "/back");
  Redirect(b, "/back", 302, a.url() + "/landing");
  Redirect(a, "/up-then-away", 301, tls1.url() + "/away");
  Redirect(tls1, "/away", 301, "https://localhost:" + std::to_string(tls2.port()) + "/landing");
  struct Case {
    std::string url;
    HttpServer* lands;  // null: refused
    bool token;
    std::string error;
  } cases[] = {
      {a.url() + "/other-port", &b, true, ""},
      {a.url() + "/up", &tls1, true, ""},
      {tls1.url() + "/other-port", &tls2, true, ""},
      {tls1.url() + "/absolute-path", &tls1, true, ""},
      {a.url() + "/dir/relative", &a, true, ""},
      {a.url() + "/other-host", &b, false, ""},
      {a.url() + "/scheme-relative", &b, false, ""},
      {a.url() + "/away-and-back", &a, false, ""},
      {tls1.url() + "/down", nullptr, false, "refused to follow a redirect from https to http"},
      // The certificate names 127.0.0.1 only: the other host is refused, having got no token.
      {a.url() + "/up-then-away", nullptr, false,
       "tls: server certificate not trusted: SSL: no alternative certificate subject name matches "
       "target host name 'localhost'"},
  };
  for (const Case& c : cases) {
    const size_t before =
        a.seen().size() + b.seen().size() + tls1.seen().size() + tls2.seen().size();
    auto req = NewHttpRequest("GET", c.url);
    ASSERT_TRUE(req.ok());
    req->SetHeader("Authorization", "Bearer s3cret");
    req->SetHeader("Cookie", "session=s3cret");
    auto resp = HttpClient(10s).Do({}, *req);
    const size_t after =
        a.seen().size() + b.seen().size() + tls1.seen().size() + tls2.seen().size();
    if (c.lands == nullptr) {
      ASSERT_FALSE(resp.ok()) << c.url;
      EXPECT_EQ(resp.error().message(), c.error) << c.url;
      EXPECT_EQ(after, before) << c.url << " landed";
      continue;
    }
    ASSERT_TRUE(resp.ok()) << c.url << ": " << resp.error().message();
    EXPECT_EQ(*ReadAll(**resp), "landed") << c.url;
    ASSERT_EQ(after, before + 1) << c.url;
    const Seen seen = c.lands->last();
    EXPECT_EQ(seen.get("Authorization"), c.token ? "Bearer s3cret" : "") << c.url;
    EXPECT_EQ(seen.get("Cookie"), c.token ? "session=s3cret" : "") << c.url;
  }
}

// 303 asks for a GET; 301 and 302 turn only POST into GET; 307 and 308 repeat the request whole.
TEST(HttpClient, RedirectsChangeTheMethodByTheirStatus) {
  HttpServer s;
  Landing(s);
  for (int code : {301, 302, 303, 307, 308}) {
    Redirect(s, "/" + std::to_string(code), code, "/landing");
  }
  struct Case {
    int code;
    std::string method;
    std::string want_method;
    bool body_kept;
  } cases[] = {
      {301, "POST", "GET", false}, {301, "PATCH", "PATCH", true}, {301, "DELETE", "DELETE", false},
      {302, "POST", "GET", false}, {302, "PATCH", "PATCH", true}, {302, "GET", "GET", false},
      {303, "POST", "GET", false}, {303, "PATCH", "GET", false},  {303, "DELETE", "GET", false},
      {307, "POST", "POST", true}, {307, "PATCH", "PATCH", true}, {307, "DELETE", "DELETE", false},
      {308, "POST", "POST", true}, {308, "PATCH", "PATCH", true}, {308, "GET", "GET", false},
  };
  const std::string body = R"({"name":"web"})";
  for (const Case& c : cases) {
    const bool with_body = c.method == "POST" || c.method == "PATCH";
    auto req = NewHttpRequest(c.method, s.url() + "/" + std::to_string(c.code),
                              with_body ? std::optional<std::string>(body) : std::nullopt);
    ASSERT_TRUE(req.ok());
    if (with_body) req->SetHeader("Content-Type", "application/json");
    const std::string label = std::to_string(c.code) + " after " + c.method;
    auto resp = HttpClient(10s).Do({}, *req);
    ASSERT_TRUE(resp.ok()) << label << ": " << resp.error().message();
    const Seen seen = s.last();
    EXPECT_EQ(seen.method, c.want_method) << label;
    EXPECT_EQ(seen.body, c.body_kept ? body : "") << label;
    EXPECT_EQ(seen.get("Content-Type"), c.body_kept ? "application/json" : "") << label;
  }
}

// Every request asks for gzip; a gzip answer is decoded as it is read, whatever the size of the
// reads, and a body that does not decode, or in an encoding not asked for, fails to read.
TEST(HttpClient, AsksForGzipAndDecodesIt) {
  const std::string text = "a body worth compressing, " + std::string(5000, 'z') + " and its end";
  const std::string gz = devconsole::Gzip(text);
  std::string bad_crc = gz;
  bad_crc[bad_crc.size() - 8] ^= 1;
  struct Case {
    std::string encoding;  // the Content-Encoding line; empty: none
    std::string body;
    std::string want;  // the body read, or the error of reading it
    bool fails;
  } cases[] = {
      {"", "plain", "plain", false},
      {"identity", "plain", "plain", false},
      {"gzip", gz, text, false},
      {"x-gzip", gz, text, false},
      {"GZIP", gz, text, false},
      {"identity, gzip", gz, text, false},
      {"gzip", devconsole::Gzip("one ") + devconsole::Gzip("two"), "one two", false},
      {"gzip", "", "", false},
      {"gzip", gz.substr(0, gz.size() - 5), "unexpected EOF", true},
      {"gzip", gz.substr(0, 20), "unexpected EOF", true},
      {"gzip", "plain", "gzip: incorrect header check", true},
      {"gzip", bad_crc, "gzip: incorrect data check", true},
      {"gzip", gz + "zz", "gzip: incorrect header check", true},
      {"br", "\x0b\x02\x80plain\x03", "unsupported Content-Encoding \"br\"", true},
      {"gzip, gzip", gz, "unsupported Content-Encoding \"gzip, gzip\"", true},
  };
  for (const Case& c : cases) {
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) +
                     (c.encoding.empty() ? "" : "\r\nContent-Encoding: " + c.encoding) +
                     "\r\nConnection: close\r\n\r\n" + c.body);
    for (size_t chunk : {size_t{1}, size_t{7}, size_t{65536}}) {
      const std::string label = c.encoding + " " + std::to_string(chunk);
      auto resp = Get(server.url() + "/x", {}, 10s);
      ASSERT_TRUE(resp.ok()) << label << ": " << resp.error().message();
      auto got = ReadAll(**resp, chunk);
      EXPECT_EQ(got.ok() ? *got : got.error().message(), c.want) << label;
      EXPECT_EQ(!got.ok(), c.fails) << label;
    }
    const auto heads = server.heads();
    ASSERT_FALSE(heads.empty());
    EXPECT_NE(heads.back().find("\r\nAccept-Encoding: gzip\r\n"), std::string::npos)
        << heads.back();
  }

  // A caller that names its own encodings gets the bytes as they came.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(gz.size()) +
                   "\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n" + gz);
  auto req = NewHttpRequest("GET", server.url() + "/x");
  ASSERT_TRUE(req.ok());
  req->SetHeader("Accept-Encoding", "gzip, br");
  auto resp = HttpClient(10s).Do({}, *req);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  EXPECT_EQ(*ReadAll(**resp), gz);
  EXPECT_NE(server.heads().back().find("\r\nAccept-Encoding: gzip, br\r\n"), std::string::npos);
}

TEST(HttpClient, IdleLimitEndsAStalledBody) {
  HttpServer s;
  s.server.Get("/stall", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      sink.write("begin", 5);
      while (!s.closing) s.Wait(1s);  // then nothing until the test ends
      return false;
    });
  });
  auto req = NewHttpRequest("GET", s.url() + "/stall");
  ASSERT_TRUE(req.ok());
  auto resp = HttpClient(std::nullopt, 200ms).Do({}, *req);
  ASSERT_TRUE(resp.ok()) << resp.error().message();
  base::StringWriter out;
  int64_t written = 0;
  base::Error err = (*resp)->WriteTo(out, &written);
  EXPECT_TRUE(base::is(err, ErrIdleLimit())) << err.message();
  EXPECT_EQ(out.str(), "begin");
  EXPECT_EQ(written, 5);
}

}  // namespace
}  // namespace client
