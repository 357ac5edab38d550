/*
 * Runs real servers on free loopback ports and talks to them through HTTP clients, a raw socket
 * and the program's own client. RunningServer owns a store, a server and the thread in Run(), and
 * the fixture gives its tests such a server with a release file of known bytes. Tests that need a
 * user go through the browser sign-in page first and exchange the device code for a token. The
 * remaining tests start their own servers for release manifests and TLS.
 */
#include "devconsole/server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <thread>

#include "client/client.h"
#include "testing/file_io.h"
#include "testing/temp_dir.h"
#include "testing/test_ca.h"

namespace devconsole {
namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// Computes the digest in one call, apart from LoadRelease's chunked reading, so that comparing the
// two checks the chunk loop.
std::string Sha256Hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
  std::string hex;
  // Two hex digits and the terminating zero that snprintf writes.
  char buf[3];
  for (unsigned int i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, "%02x", md[i]);
    hex += buf;
  }
  return hex;
}

// A server on a free loopback port, serving |release| when not null, over https with |tls|'s
// certificate when given.
class RunningServer {
 public:
  // With ready_after at zero a new domain can be expected to run at once, and the 20 ms log
  // interval below lets a followed stream produce several lines quickly.
  explicit RunningServer(const PublishedRelease* release,
                         const testing_support::TestCA* tls = nullptr, bool gzip = false)
      : store_(StoreOptions{.ready_after = std::chrono::seconds(0)}) {
    ServerOptions o;
    o.port = 0;
    o.gzip = gzip;
    o.log_interval = std::chrono::milliseconds(20);
    // The release is copied into the options, so the pointer need not stay valid after the
    // constructor.
    if (release) o.release.emplace(*release);
    if (tls) {
      o.tls_cert = tls->cert();
      o.tls_key = tls->key();
    }
    server_ = std::make_unique<DevServer>(store_, o);
    // Bind() completes before the thread starts, so the port is known when the constructor
    // returns, and a client that connects before Run() accepts waits in the socket's queue. A
    // failed bind leaves port 0, which tests can assert against.
    auto port = server_->Bind();
    port_ = port ? *port : 0;
    thread_ = std::thread([this] { server_->Run(); });
  }
  ~RunningServer() {
    // The thread must have left Run() before the members go: it uses server_, and destroying a
    // std::thread that is still joinable ends the process.
    server_->Stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  httplib::Client Client() const { return httplib::Client("127.0.0.1", port_); }

 private:
  // Declared before server_, which holds a reference to it, and therefore destroyed after it.
  Store store_;
  std::unique_ptr<DevServer> server_;
  int port_ = 0;
  std::thread thread_;
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 200000 bytes exceed the 64 KiB buffers used for hashing and serving, so the loops go round
    // several times. The pattern repeats every 251 bytes, which does not divide 65536, so a chunk
    // read from the wrong offset would show.
    release_bytes_.resize(200000);
    for (size_t i = 0; i < release_bytes_.size(); i++)
      release_bytes_[i] = static_cast<char>(i * 31 % 251);
    WriteFile(dir_.file("oxlen-console"), release_bytes_);
    auto release = LoadRelease(dir_.file("oxlen-console"), "v1.2.3");
    ASSERT_TRUE(release) << release.error().message();
    release_.emplace(Publish(*release));
    server_ = std::make_unique<RunningServer>(&*release_);
    ASSERT_NE(server_->port(), 0);
  }

  static Json Body(const httplib::Result& r) { return Json::parse(r->body); }

  // Starts a sign-in, decides it on the browser page as |user|, and returns the device code.
  std::string SignInThroughPage(const std::string& user, const std::string& action) {
    auto cli = server_->Client();
    auto start = cli.Post("/api/auth/device");
    EXPECT_EQ(start->status, 200);
    Json s = Body(start);
    // Without a code the page has to offer the field to type one in.
    auto entry = cli.Get("/device");
    EXPECT_NE(entry->body.find("name=\"code\""), std::string::npos);
    std::string lower = s["user_code"];
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(cli.Get(("/device?code=" + lower).c_str())->status, 200);  // typed in lower case
    // The complete link carries the code itself, so the page goes straight to the decision and
    // shows the code for comparison with the terminal.
    auto page = cli.Get(s["verification_uri_complete"].get<std::string>().c_str());
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find(s["user_code"].get<std::string>()), std::string::npos);
    EXPECT_NE(page->body.find(">Approve</button>"), std::string::npos);
    // Sent as form fields, the way a browser submits the page.
    auto decided =
        cli.Post("/device",
                 httplib::Params{{"code", s["user_code"]}, {"username", user}, {"action", action}});
    EXPECT_EQ(decided->status, 200);
    return s["device_code"];
  }

  // Each call makes a new sign-in, so two names give two independent users. The store is asked for
  // the token after the approval, so one request is enough and no polling is needed.
  std::string Token(const std::string& user) {
    std::string device_code = SignInThroughPage(user, "approve");
    auto r = server_->Client().Post("/api/auth/token",
                                    Json{{"deviceCode", device_code}, {"label", "cli"}}.dump(),
                                    "application/json");
    EXPECT_EQ(r->status, 200);
    return Body(r)["accessToken"];
  }

  static httplib::Headers Bearer(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }

  TempDir dir_;
  std::string release_bytes_;
  std::optional<PublishedRelease> release_;
  std::unique_ptr<RunningServer> server_;
};

TEST_F(ServerTest, SignInAndManageDomains) {
  auto cli = server_->Client();
  std::string token = Token("dev");
  auto me = cli.Get("/api/auth/me", Bearer(token));
  ASSERT_EQ(me->status, 200);
  EXPECT_EQ(Body(me)["user"]["username"], "dev");
  // No header at all and an unknown token are both answered 401.
  EXPECT_EQ(cli.Get("/api/auth/me")->status, 401);
  EXPECT_EQ(cli.Get("/api/v1/domains")->status, 401);
  EXPECT_EQ(cli.Get("/api/v1/domains", Bearer("nope"))->status, 401);

  auto created = cli.Post("/api/v1/domains", Bearer(token),
                          R"({"name":"web","spec":{"image":"nginx:1","namespace":"team"}})",
                          "application/json");
  ASSERT_EQ(created->status, 201);
  std::string id = Body(created)["id"];
  // rfind() with position 0 looks at the very start only, which makes this a test for the prefix.
  EXPECT_EQ(id.rfind("d-", 0), 0u);
  // The token is good here, so the 400 comes from the broken JSON.
  EXPECT_EQ(cli.Post("/api/v1/domains", Bearer(token), "{nope", "application/json")->status, 400);

  auto list = cli.Get("/api/v1/domains", Bearer(token));
  ASSERT_EQ(list->status, 200);
  EXPECT_EQ(list->get_header_value("Content-Type"), "application/json");
  // The rejected request above left nothing behind.
  EXPECT_EQ(Body(list).size(), 1u);
  auto status = cli.Get(("/api/v1/domains/" + id + "/status").c_str(), Bearer(token));
  EXPECT_EQ(Body(status)["phase"], "Running");

  // "replicas" stands at the top level of the patch but is read back from inside "spec".
  auto patched = cli.Patch(("/api/v1/domains/" + id).c_str(), Bearer(token), R"({"replicas":3})",
                           "application/json");
  ASSERT_EQ(patched->status, 200);
  EXPECT_EQ(Body(cli.Get(("/api/v1/domains/" + id).c_str(), Bearer(token)))["spec"]["replicas"], 3);

  // A second user with a valid token gets 403 and not 404: the domain exists but is not theirs.
  std::string other = Token("alice");
  auto foreign = cli.Get(("/api/v1/domains/" + id).c_str(), Bearer(other));
  EXPECT_EQ(foreign->status, 403);
  EXPECT_EQ(Body(foreign)["error"], "domain " + id + " belongs to another user");

  auto deleted = cli.Delete(("/api/v1/domains/" + id).c_str(), Bearer(token));
  // The deletion is answered as accepted, yet the next read already finds nothing.
  EXPECT_EQ(deleted->status, 202);
  EXPECT_EQ(cli.Get(("/api/v1/domains/" + id).c_str(), Bearer(token))->status, 404);
  auto unknown = cli.Get("/api/v1/nothing-here");
  EXPECT_EQ(unknown->status, 404);
  // No route matched, so this text comes from the server's error handler.
  EXPECT_EQ(Body(unknown)["error"], "not found");
}

TEST_F(ServerTest, DeniedSignInAnswers403) {
  // The device code stays known after a denial, so the terminal that asks for its token gets a
  // definite refusal.
  std::string device_code = SignInThroughPage("dev", "deny");
  auto r = server_->Client().Post("/api/auth/token",
                                  Json{{"deviceCode", device_code}, {"label", "cli"}}.dump(),
                                  "application/json");
  EXPECT_EQ(r->status, 403);
}

TEST_F(ServerTest, DeviceStartAcceptsAPostWithoutContentLength) {
  // A raw socket, because the request must go out without a Content-Length, which an HTTP client
  // library may add by itself.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server_->port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // "Connection: close" makes the server hang up after its answer; the read loop below relies on
  // that to end.
  std::string req = "POST /api/auth/device HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("\"user_code\""), std::string::npos);
}

TEST_F(ServerTest, LogsTailAndFollow) {
  auto cli = server_->Client();
  std::string token = Token("dev");
  std::string id = Body(cli.Post("/api/v1/domains", Bearer(token),
                                 R"({"name":"web","spec":{"image":"nginx:1","namespace":"team"}})",
                                 "application/json"))["id"];
  std::string path = "/api/v1/domains/" + id + "/logs";
  auto tail = cli.Get((path + "?tail=1").c_str(), Bearer(token));
  ASSERT_EQ(tail->status, 200);
  EXPECT_EQ(tail->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  // Each line ends in a newline, so one newline means one line.
  EXPECT_EQ(std::count(tail->body.begin(), tail->body.end(), '\n'), 1);
  // The domain is found, so the 400 is about a container it does not have.
  EXPECT_EQ(cli.Get((path + "?container=db").c_str(), Bearer(token))->status, 400);

  // Read a followed stream until three lines came after the history, then hang up.
  std::string streamed;
  auto follow = cli.Get((path + "?follow=true&tail=1").c_str(), Bearer(token),
                        [&](const char* data, size_t n) {
                          streamed.append(data, n);
                          // Returning false makes the client drop the connection. The fourth
                          // newline is one line of history plus three followed ones.
                          return std::count(streamed.begin(), streamed.end(), '\n') < 4;
                        });
  EXPECT_EQ(std::count(streamed.begin(), streamed.end(), '\n'), 4);
  EXPECT_NE(streamed.find("[domain] Listening on :8080"), std::string::npos);
  // The server carries on after the client went away.
  EXPECT_EQ(cli.Get((path + "?tail=1").c_str(), Bearer(token))->status, 200);
}

// With --gzip, clients that accept gzip get compressed answers, a followed stream flushed line by
// line; others get them plain. Read through the program's own client.
TEST_F(ServerTest, GzipAnswersToClientsThatAcceptThem) {
  // Replaces the fixture's server, which is stopped and joined in the process. The new one has an
  // empty store, so the token has to be fetched after this line.
  server_ = std::make_unique<RunningServer>(&*release_, /*tls=*/nullptr, /*gzip=*/true);
  const std::string token = Token("dev");
  const client::Client c = client::New(server_->url(), token);
  base::Value spec = base::Value::Map();
  spec.set("image", base::Value::String("nginx:1"));
  spec.set("namespace", base::Value::String("team"));
  auto created = c.CreateDomain({}, "web", spec);
  ASSERT_TRUE(created.ok()) << created.error().message();
  auto list = c.ListDomains({});
  ASSERT_TRUE(list.ok()) << list.error().message();
  ASSERT_EQ(list->Items.size(), 1u);
  EXPECT_EQ(list->Items[0].Name, "web");

  auto raw = server_->Client();
  // Otherwise the client would unpack the body itself, and the compressed bytes could not be seen.
  raw.set_decompress(false);
  for (const char* accept : {"gzip", "identity"}) {
    httplib::Headers headers = Bearer(token);
    headers.emplace("Accept-Encoding", accept);
    auto answer = raw.Get("/api/v1/domains", headers);
    ASSERT_EQ(answer->status, 200);
    const bool gzip = std::string(accept) == "gzip";
    EXPECT_EQ(answer->get_header_value("Content-Encoding"), gzip ? "gzip" : "") << accept;
    // A gzip stream begins with the bytes 1f 8b; the plain answer must not.
    EXPECT_EQ(answer->body.rfind("\x1f\x8b", 0) == 0, gzip) << accept;
  }

  // Four lines of a followed stream arrive, each as it is written, then the client hangs up.
  base::Context ctx = base::Context().WithCancel();
  // A writer that cancels the context it was called under, which is how the test hangs up from
  // inside the stream.
  struct Lines : base::Writer {
    explicit Lines(base::Context& c) : ctx(c) {}
    base::Error Write(std::string_view data) override {
      text.append(data);
      // Counts over all text so far, since one write need not hold exactly one line.
      if (std::count(text.begin(), text.end(), '\n') >= 4) ctx.Cancel();
      return base::Error();
    }
    base::Context& ctx;
    std::string text;
  } lines(ctx);
  EXPECT_FALSE(c.StreamDomainLogs(ctx, created->ID, lines, {.Follow = true, .Tail = 1}));
  // At least four, because the write that reaches the fourth newline may bring more than one line.
  EXPECT_GE(std::count(lines.text.begin(), lines.text.end(), '\n'), 4);

  base::StringWriter file;
  client::DownloadResult download = c.DownloadCLIRelease({}, kReleaseDownloadPath, file);
  EXPECT_FALSE(download.error) << download.error.message();
  // The program's client must hand over the original bytes, whether or not they travelled
  // compressed.
  EXPECT_TRUE(file.str() == release_bytes_);
  httplib::Headers gzip_please = {{"Accept-Encoding", "gzip"}};
  auto compressed = raw.Get(kReleaseDownloadPath, gzip_please);
  EXPECT_EQ(compressed->get_header_value("Content-Encoding"), "gzip");
  // The repeating pattern compresses well, so a smaller body shows that compression really took
  // place.
  EXPECT_LT(compressed->body.size(), release_bytes_.size());
}

TEST_F(ServerTest, ReleaseManifestAndDownload) {
  auto cli = server_->Client();
  auto latest = cli.Get("/api/v1/cli/latest");
  ASSERT_EQ(latest->status, 200);
  Json m = Body(latest);
  EXPECT_EQ(m["version"], "v1.2.3");
  ASSERT_EQ(m["assets"].size(), 1u);
  Json asset = m["assets"][0];
  EXPECT_EQ(asset["os"], "linux");
  EXPECT_EQ(asset["arch"], "amd64");
  EXPECT_EQ(asset["size"], 200000);
  EXPECT_EQ(asset["sha256"], Sha256Hex(release_bytes_));
  // The release endpoints check no token, so even a meaningless one does no harm.
  EXPECT_EQ(cli.Get("/api/v1/cli/latest", Bearer("any"))->status, 200);

  auto download = cli.Get(asset["url"].get<std::string>().c_str());
  ASSERT_EQ(download->status, 200);
  EXPECT_EQ(download->get_header_value("Content-Type"), "application/octet-stream");
  // Compared as a bool, so that a mismatch does not print 200000 bytes of binary.
  EXPECT_TRUE(download->body == release_bytes_);

  // A server without a release must answer 404 on both paths.
  RunningServer bare(nullptr);
  auto none = bare.Client();
  EXPECT_EQ(none.Get("/api/v1/cli/latest")->status, 404);
  EXPECT_EQ(none.Get(kReleaseDownloadPath)->status, 404);
}

// A release's manifest (as scripts/release.sh writes it) is published as it is, and each asset's
// url serves the file named after it beside the manifest.
TEST(ServerReleaseManifestTest, ServesTheManifestAndEachProgram) {
  TempDir dir;
  // The two programs differ in length and letter, so a mix-up of their files would be noticed. The
  // first is longer than one 64 KiB chunk.
  const std::string amd64(70000, 'a'), arm64(50000, 'b');
  WriteFile(dir.file("prog_linux_amd64"), amd64);
  WriteFile(dir.file("prog_linux_arm64"), arm64);
  const Json manifest = {{"version", "v0.2.0"},
                         {"publishedAt", "2026-12-17T00:00:00Z"},
                         {"releaseUrl", "/releases/v0.2.0"},
                         {"assets",
                          {{{"os", "linux"},
                            {"arch", "amd64"},
                            {"filename", "prog_linux_amd64"},
                            {"sha256", Sha256Hex(amd64)},
                            {"size", 70000},
                            {"url", "/api/v1/cli/download/linux-amd64"}},
                           {{"os", "linux"},
                            {"arch", "arm64"},
                            {"filename", "prog_linux_arm64"},
                            {"sha256", Sha256Hex(arm64)},
                            {"size", 50000},
                            {"url", "/dl/arm64.bin"}}}}};
  // Written with indentation; the comparison below is between parsed values, so layout does not
  // matter.
  WriteFile(dir.file("release.json"), manifest.dump(2));
  auto published = LoadReleaseManifest(dir.file("release.json"));
  ASSERT_TRUE(published) << published.error().message();

  // The second asset's url lies outside the usual download path, which shows that routes come from
  // the manifest.
  RunningServer server(&*published);
  auto cli = server.Client();
  auto latest = cli.Get("/api/v1/cli/latest");
  ASSERT_EQ(latest->status, 200);
  EXPECT_EQ(Json::parse(latest->body), manifest);
  auto a = cli.Get("/api/v1/cli/download/linux-amd64");
  ASSERT_EQ(a->status, 200);
  EXPECT_TRUE(a->body == amd64);
  auto b = cli.Get("/dl/arm64.bin");
  ASSERT_EQ(b->status, 200);
  EXPECT_TRUE(b->body == arm64);
  // The url is a path, not a pattern: "." matches only itself.
  EXPECT_EQ(cli.Get("/dl/arm64xbin")->status, 404);
}

TEST(ServerReleaseManifestTest, RefusesWhatIsNoManifestOfFilesBesideIt) {
  TempDir dir;
  WriteFile(dir.file("prog"), "x");
  // Builds a manifest with one asset that has just the members the loader looks at, plus an "os"
  // it ignores.
  auto asset = [](const std::string& filename, const std::string& url) {
    return Json{{"assets", {{{"os", "linux"}, {"filename", filename}, {"url", url}}}}}.dump();
  };
  // Each error is compared as a prefix, since the parser's own words or the offending url may
  // follow. "prog" exists in the directory, so the row with the foreign url can fail only for that
  // url.
  const struct {
    std::string text;
    std::string error;  // after "release manifest <path>: "
  } cases[] = {
      {"{", "not JSON: "},
      {"[]", "no list of assets"},
      {R"({"assets": {}})", "no list of assets"},
      {asset("prog", "https://elsewhere/prog"), "an asset's url is no server path: "},
      {asset("../prog", "/p"), "an asset's filename is no file name: \"../prog\""},
      {asset("", "/p"), "an asset's filename is no file name: \"\""},
      {asset("..", "/p"), "an asset's filename is no file name: \"..\""},
      {asset("missing", "/p"), "no file " + dir.file("missing")},
  };
  for (const auto& c : cases) {
    // The same file is overwritten for each row, so the path in the messages stays the same.
    WriteFile(dir.file("release.json"), c.text);
    auto got = LoadReleaseManifest(dir.file("release.json"));
    ASSERT_FALSE(got) << c.text;
    EXPECT_TRUE(got.error().message().starts_with("release manifest " + dir.file("release.json") +
                                                  ": " + c.error))
        << got.error().message();
  }
  // The manifest itself is missing here, not one of its assets.
  EXPECT_FALSE(LoadReleaseManifest(dir.file("none.json")));
}

// With a certificate the server speaks https only, under the name of its certificate.
TEST(ServerTlsTest, ServesHttpsWithItsCertificate) {
  testing_support::TestCA ca;
  ASSERT_TRUE(ca.ok());
  RunningServer server(nullptr, &ca);
  ASSERT_NE(server.port(), 0);
  httplib::SSLClient tls("127.0.0.1", server.port());
  tls.set_ca_cert_path(ca.ca_file().c_str());
  // With verification on, an answer also proves that the server presented a certificate issued by
  // the test's CA.
  tls.enable_server_certificate_verification(true);
  auto latest = tls.Get("/api/v1/cli/latest");
  ASSERT_TRUE(latest) << httplib::to_string(latest.error());
  EXPECT_EQ(latest->status, 404);  // no release configured, said over TLS
  auto plain = server.Client().Get("/api/v1/cli/latest");
  // Plain HTTP on the TLS port may fail outright or bring some error, but it must not reach the
  // route, whose answer would be 404.
  EXPECT_TRUE(!plain || plain->status != 404);

  Store store(StoreOptions{});
  ServerOptions o;
  o.port = 0;
  o.tls_cert = ca.key();  // a key where the certificate belongs
  o.tls_key = ca.key();
  // Constructing with an unusable certificate does not fail yet; Bind() reports it. Run() is not
  // called, so the destructor's Stop() finds nothing to wait for.
  DevServer bad(store, o);
  auto port = bad.Bind();
  ASSERT_FALSE(port);
  EXPECT_EQ(port.error().message(),
            "tls: cannot use the certificate " + ca.key() + " with the key " + ca.key());
}

}  // namespace
}  // namespace devconsole
