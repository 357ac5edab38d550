/*
 * Runs the client against servers on the loopback address and compares both sides: the request as
 * received, and the value or exact error text returned. FakeConsole gives one canned answer to
 * whatever it is asked, while EndlessBody, ServeGzipBomb and ServeFollow produce bodies that are
 * too long, too well compressed or too slow for that. RawServer covers answers an ordinary server
 * would not give. JSONOperations is a table shared by the test of the headers and the test of
 * refused tokens, so an operation added there is covered by both. Handlers run on server threads,
 * hence the atomics and locks around what they share with a test.
 */
#include "client/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <new>
#include <sstream>
#include <thread>

#include "base/utf8.h"
#include "devconsole/http_gzip.h"
#include "json/json_decode.h"
#include "json/json_writer.h"
#include "testing/http_server.h"
#include "testing/raw_server.h"
#include "testing/scoped_env.h"
#include "testing/test_ca.h"
#include "testing/watchdog.h"
#include "testing/writers.h"

namespace client {
namespace {

using testing_support::ClosedPort;
using testing_support::FailingWriter;
using testing_support::HttpServer;
using testing_support::RawServer;
using testing_support::ScopedEnv;
using testing_support::Seen;
using testing_support::SharedWriter;
using namespace std::chrono_literals;

// Odd enough not to turn up in a message by chance, since tests search error texts for it.
const char kToken[] = "tok-3f9a1c";

// A console that records every request and answers each with the current canned reply.
class FakeConsole {
 public:
  // One handler serves the four methods the client uses. It holds |this|, so the object has to
  // stay where it was built.
  FakeConsole() {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      s.Record(req);
      // The handler runs on a server thread while the test may be setting the next answer. The
      // lock keeps the status, body and type of one answer together.
      std::lock_guard<std::mutex> lock(mu_);
      res.status = status_;
      if (gzip_) res.set_header("Content-Encoding", "gzip");
      // An empty body sets no content and so no Content-Type, which is how the cases with "" get
      // an answer that is a bare status.
      if (!body_.empty()) res.set_content(gzip_ ? devconsole::Gzip(body_) : body_, type_);
    };
    s.server.Get(".*", handler);
    s.server.Post(".*", handler);
    s.server.Patch(".*", handler);
    s.server.Delete(".*", handler);
  }
  // Answers |status| with |body|, gzip-encoded when |gzip|.
  void Answer(int status, std::string body, std::string type = "application/json",
              bool gzip = false) {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = status;
    body_ = std::move(body);
    type_ = std::move(type);
    gzip_ = gzip;
  }
  // The two extra slashes make these tests depend on New's stripping as well: left in place, the
  // recorded targets would begin with "///api" and match none of the expected ones.
  Client client(const std::string& token = kToken) { return New(s.url() + "//", token); }

  HttpServer s;

 private:
  std::mutex mu_;
  int status_ = 200;
  std::string body_ = "{}";
  std::string type_ = "application/json";
  bool gzip_ = false;
};

// Slashes go from the end alone, so the double one inside "/a//b/" stays. A server made of nothing
// but slashes becomes empty, and New still returns a client for it.
TEST(New, StripsEveryTrailingSlash) {
  EXPECT_EQ(New("https://c.example///", "").server(), "https://c.example");
  EXPECT_EQ(New("https://c.example/a//b/", "t").server(), "https://c.example/a//b");
  EXPECT_EQ(New("///", "").server(), "");
}

// One JSON operation with what it must send.
struct Operation {
  std::string name;
  // Gives back just the error, so that operations with different result types fit into one table.
  std::function<base::Error(const Client&)> call;
  // An empty |body| stands for a request without one, for which no Content-Type is expected
  // either.
  std::string method, target, body;
};

// The lambdas capture by copy, because they are called after this function has returned and its
// |spec| and |err| are gone.
std::vector<Operation> JSONOperations() {
  base::Value spec = base::Value::Map();
  spec.set("image", base::Value::String("nginx:1"));
  // A Float with a whole value is written without a fraction, hence "replicas":2 in the expected
  // bodies.
  spec.set("replicas", base::Value::Float(2));
  // Reduces a result of whatever type to its error; a success becomes the empty Error, which tests
  // as false.
  auto err = [](const auto& r) { return r.ok() ? base::Error() : r.error(); };
  return {
      {"StartDeviceFlow", [=](const Client& c) { return err(c.StartDeviceFlow({})); }, "POST",
       "/api/auth/device", ""},
      {"PollDeviceToken",
       [=](const Client& c) { return err(c.PollDeviceToken({}, "dc-1", "my laptop")); }, "POST",
       "/api/auth/token", R"({"deviceCode":"dc-1","label":"my laptop"})"},
      {"Me", [=](const Client& c) { return err(c.Me({})); }, "GET", "/api/auth/me", ""},
      {"ListDomains", [=](const Client& c) { return err(c.ListDomains({})); }, "GET",
       "/api/v1/domains", ""},
      {"GetDomain", [=](const Client& c) { return err(c.GetDomain({}, "abc")); }, "GET",
       "/api/v1/domains/abc", ""},
      {"GetDomainStatus", [=](const Client& c) { return err(c.GetDomainStatus({}, "abc")); }, "GET",
       "/api/v1/domains/abc/status", ""},
      {"CreateDomain", [=](const Client& c) { return err(c.CreateDomain({}, "web", spec)); },
       "POST", "/api/v1/domains", R"({"name":"web","spec":{"image":"nginx:1","replicas":2}})"},
      {"UpdateDomain", [=](const Client& c) { return c.UpdateDomain({}, "abc", spec); }, "PATCH",
       "/api/v1/domains/abc", R"({"image":"nginx:1","replicas":2})"},
      {"DeleteDomain", [=](const Client& c) { return c.DeleteDomain({}, "abc"); }, "DELETE",
       "/api/v1/domains/abc", ""},
  };
}

TEST(Client, JSONCallsSendTheirMethodPathBodyAndHeaders) {
  FakeConsole console;
  // The whole table runs twice, signed in and signed out, since the Authorization header must be
  // absent, not empty, when there is no token.
  for (const std::string& token : {std::string(kToken), std::string()}) {
    for (const Operation& op : JSONOperations()) {
      // The list decoder wants an array, while the other operations accept an empty object and
      // leave their fields at the defaults.
      console.Answer(200, op.name == "ListDomains" ? "[]" : "{}");
      base::Error e = op.call(console.client(token));
      ASSERT_FALSE(e) << op.name << ": " << e.message();
      Seen seen = console.s.last();
      EXPECT_EQ(seen.method, op.method) << op.name;
      EXPECT_EQ(seen.target, op.target) << op.name;
      EXPECT_EQ(seen.body, op.body) << op.name;
      EXPECT_EQ(seen.get("User-Agent"), "console-cli") << op.name;
      EXPECT_EQ(seen.get("Accept"), "application/json") << op.name;
      // Content-Type must go with a body and be missing without one, so both directions are
      // covered by comparing the two conditions.
      EXPECT_EQ(seen.has("Content-Type"), !op.body.empty()) << op.name;
      if (!op.body.empty()) {
        EXPECT_EQ(seen.get("Content-Type"), "application/json");
      }
      EXPECT_EQ(seen.has("Authorization"), !token.empty()) << op.name;
      if (!token.empty()) {
        EXPECT_EQ(seen.get("Authorization"), std::string("Bearer ") + kToken);
      }
    }
  }
}

TEST(Client, RevokeCurrentTokenSendsNothing) {
  FakeConsole console;
  EXPECT_FALSE(console.client().RevokeCurrentToken({}));
  // A success alone would prove little, as the console answers 200 to whatever it gets. The empty
  // record is what shows that no request was made.
  EXPECT_TRUE(console.s.seen().empty());
}

// The wanted texts show how an error body is read: a non-empty "error" member stands alone, and
// otherwise the body itself is shown without the white space at its end. A body of blanks leaves
// "502 Bad Gateway: " with its colon, while an empty one gives the status with no colon.
TEST(Client, FailureStatusesBecomeErrors) {
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {403, R"({"error":"nope"})", "access denied"},
      {428, R"({"error":"wait"})", "authorization pending"},
      {404, R"({"error":"domain abc not found"})", "404 Not Found: domain abc not found"},
      {500, "", "500 Internal Server Error"},
      {502, "<html><body>bad gateway</body></html>\n",
       "502 Bad Gateway: <html><body>bad gateway</body></html>"},
      {502, "   \n", "502 Bad Gateway: "},
      {400, R"({"error":""})", R"(400 Bad Request: {"error":""})"},
      {400, R"({"code":7})", R"(400 Bad Request: {"code":7})"},
      {304, "", "304 Not Modified"},
  };
  FakeConsole console;
  for (const Case& c : cases) {
    // JSON bodies are labelled text/html here too, so the "error" member has to be found by
    // looking at the body and not at its declared type.
    console.Answer(c.status, c.body, "text/html");
    auto got = console.client().GetDomain({}, "abc");
    ASSERT_FALSE(got.ok()) << c.status;
    EXPECT_EQ(got.error().message(), c.want);
  }
  // Returned unwrapped and recognisable by identity, not only by text.
  console.Answer(403, "");
  auto denied = console.client().PollDeviceToken({}, "d", "l");
  EXPECT_TRUE(base::is(denied.error(), ErrAccessDenied()));
  // Having no cause means that nothing was wrapped around the sentinel on its way through Do and
  // Call.
  EXPECT_FALSE(denied.error().cause());
  console.Answer(428, "");
  auto pending = console.client().PollDeviceToken({}, "d", "l");
  EXPECT_TRUE(base::is(pending.error(), ErrAuthorizationPending()));
  EXPECT_FALSE(base::is(pending.error(), ErrAccessDenied()));
  // The text is the same but the object is another one, so the comparison must fail.
  EXPECT_FALSE(base::is(base::errorf("access denied"), ErrAccessDenied()));
}

// Keys match in whatever case, unknown members are skipped and bytes after the value are ignored;
// "null" gives a domain with empty fields. An empty body is "EOF", while one cut inside the object
// is "unexpected EOF", so the two can be told apart.
TEST(Client, SuccessBodiesDecodeOrFail) {
  struct Case {
    std::string body;
    std::string want_error;  // empty: success
    std::string want_name;
  } cases[] = {
      {R"({"id":"abc","name":"web","replicas":2})", "", "web"},
      {R"({"ID":"abc","Name":"any case","extra":[1,2]} trailing garbage)", "", "any case"},
      {"null", "", ""},
      {"", "decode response: EOF", ""},
      {R"({"id":"abc")", "decode response: unexpected EOF", ""},
      {"<html>", "decode response: invalid character '<' looking for beginning of value", ""},
  };
  FakeConsole console;
  for (const Case& c : cases) {
    console.Answer(200, c.body);
    auto got = console.client().GetDomain({}, "abc");
    if (c.want_error.empty()) {
      ASSERT_TRUE(got.ok()) << c.body << ": " << got.error().message();
      EXPECT_EQ(got->Name, c.want_name);
    } else {
      ASSERT_FALSE(got.ok()) << c.body;
      EXPECT_EQ(got.error().message(), c.want_error);
    }
  }
}

// Success answers are bounded: no byte past the body limit is decoded, an endless answer ends at
// one of the decoder's limits, and memory running out while decoding is that call's error.
TEST(Client, AnswersAreBounded) {
  FakeConsole console;
  // This record is 25 bytes long, which is the number that appears in the error text below.
  const std::string domain = R"({"id":"abc","name":"web"})";
  struct Case {
    std::string body;
    uint64_t limit;
    std::string want_error;  // empty: success
  } cases[] = {
      {domain, domain.size(), ""},
      {domain + " trailing bytes are never read", domain.size(), ""},
      {"  " + domain, domain.size(), "decode response: exceeded max body size of 25 bytes"},
      {R"({"id":"abc","spec":{"a":[1,2,3]}})", 20,
       "decode response: exceeded max body size of 20 bytes"},
  };
  // A limit of 25 just holds the record, with or without text behind it, because the decoder stops
  // at the closing brace and never asks for byte 26. Two blanks in front make it 27 bytes, so the
  // brace lies past the limit and the same record fails.
  for (const Case& c : cases) {
    console.Answer(200, c.body);
    auto got = console.client().WithBodyLimit(c.limit).GetDomain({}, "abc");
    EXPECT_EQ(got.ok() ? "" : got.error().message(), c.want_error) << c.body;
  }
  console.Answer(200, R"({"version":"v1.2.3"})");
  // LatestCLIRelease does not go through Do, so its use of the limit needs a check of its own. The
  // prefix differs as well.
  auto release = console.client().WithBodyLimit(10).LatestCLIRelease({});
  ASSERT_FALSE(release.ok());
  EXPECT_EQ(release.error().message(),
            "decode release manifest: exceeded max body size of 10 bytes");

  HttpServer endless;
  endless.server.Get("/api/v1/domains/abc", [&](const httplib::Request&, httplib::Response& res) {
    // The first call sends the 7 bytes that open a string, and later calls add 64 KiB of it each
    // without closing it. The string limit of 16777216 bytes is full after 256 such pieces, far
    // below the default body limit of 2 GiB, so the decoder's own limit is the one that reports.
    res.set_chunked_content_provider(
        "application/json", [&, started = false](size_t, httplib::DataSink& sink) mutable {
          static const std::string text(64 * 1024, 'a');
          if (!started) {
            started = true;
            return sink.write(R"({"id":")", 7);
          }
          // Returning false ends the response, either because the server is shutting down or
          // because the client has gone and the write failed.
          return !endless.closing && sink.write(text.data(), text.size());
        });
  });
  auto got = New(endless.url(), kToken).GetDomain({}, "abc");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "decode response: exceeded max string length of 16777216 bytes");

  // Throwing from the decoder imitates an allocation that fails halfway. DecodeBody must turn it
  // into an error, and Do puts its usual prefix in front.
  base::Error e = console.client().Do({}, "GET", "/x", nullptr,
                                      [](base::Reader&) -> base::Error { throw std::bad_alloc(); });
  EXPECT_EQ(e.message(), "decode response: cannot allocate memory");
}

// Without a decoder the body is not even parsed, so text that is no JSON counts as success. With
// one, the caller's lambda receives the body and may build whatever value it likes, here a generic
// one.
TEST(Client, DoLeavesAGenericDestinationAloneWithoutADecoder) {
  FakeConsole console;
  console.Answer(200, "not json at all");
  EXPECT_FALSE(console.client().Do({}, "DELETE", "/api/v1/domains/x", nullptr, nullptr));
  console.Answer(200, R"({"a":[1,2]})");
  base::Value out;
  base::Error e = console.client().Do({}, "GET", "/x", nullptr, [&](base::Reader& r) {
    auto v = json::DecodeValue(r);
    if (!v.ok()) return v.error();
    out = *v;
    return base::Error();
  });
  ASSERT_FALSE(e) << e.message();
  ASSERT_TRUE(out.is_map());
  EXPECT_EQ(out.find("a")->as_list().size(), 2u);
}

TEST(Client, ListsAndLookUps) {
  FakeConsole console;
  // Both ways of saying "no domains" must work for the listing and for the look-up, which decode
  // the same body by different routes.
  for (const char* empty : {"[]", "null"}) {
    console.Answer(200, empty);
    auto list = console.client().ListDomains({});
    ASSERT_TRUE(list.ok()) << list.error().message();
    EXPECT_TRUE(list->Items.empty());
    auto found = console.client().FindDomainByName({}, "web");
    ASSERT_TRUE(found.ok()) << found.error().message();
    // Finding nothing is a success that holds an empty optional, so |found| has to be examined at
    // two levels.
    EXPECT_FALSE(found->has_value());
  }
  // Of the three records "Web" differs in case, so "web" finds id 2, the first exact match, and
  // not id 1 or 3. "WEB" matches none of them.
  console.Answer(200,
                 R"([{"id":"1","name":"Web"},{"id":"2","name":"web"},{"id":"3","name":"web"}])");
  auto found = console.client().FindDomainByName({}, "web");
  ASSERT_TRUE(found.ok());
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->ID, "2");
  auto none = console.client().FindDomainByName({}, "WEB");
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
  // The match comes whole, whatever order its keys came in.
  console.Answer(200, R"([{"spec":{"a":[1]},"name":"web","id":"1","status":{"b":true}},)"
                      R"({"name":"web","id":"2","spec":{"c":2}}])");
  found = console.client().FindDomainByName({}, "web");
  ASSERT_TRUE(found.ok() && found->has_value());
  EXPECT_EQ((*found)->ID, "1");
  base::StringWriter json;
  // Writing the record out again compares all its fields at once. Members that the answer left out
  // appear as empty text or 0.
  ASSERT_FALSE(json::WriteJSON(json, JSONView(**found), /*indent=*/false));
  EXPECT_EQ(json.str(), R"({"id":"1","name":"web","namespace":"","image":"","replicas":0,)"
                        R"("spec":{"a":[1]},"status":{"b":true}})");
  // A list that breaks after the match fails the look-up as it fails the listing.
  for (const char* broken : {R"([{"name":"web"},{"name":1}])", R"([{"name":"web"},{"name")"}) {
    console.Answer(200, broken);
    // One of the broken lists has a number for a name in its second record, the other stops inside
    // that record. In both the first record matches already, so a look-up that stopped there would
    // wrongly succeed.
    const auto listed = console.client().ListDomains({});
    const auto looked_up = console.client().FindDomainByName({}, "web");
    ASSERT_FALSE(listed.ok()) << broken;
    ASSERT_FALSE(looked_up.ok()) << broken;
    EXPECT_EQ(looked_up.error().message(), listed.error().message()) << broken;
  }

  // An answer without a "user" member gives a user with empty fields, not an error.
  console.Answer(200, R"({"token":"x"})");
  auto me = console.client().Me({});
  ASSERT_TRUE(me.ok());
  EXPECT_EQ(me->Username, "");
  console.Answer(200, R"({"user":{"username":"ann","role":"admin"}})");
  me = console.client().Me({});
  ASSERT_TRUE(me.ok());
  EXPECT_EQ(me->Username, "ann");
  EXPECT_EQ(me->Role, "admin");
}

// Answers whose bytes are followed by a body that never ends: chunked without the last chunk, or
// fewer bytes than the Content-Length they announce. Each call ends once its value or its error
// is known; waiting for the rest would last until the call's time limit.
TEST(Client, CallsEndOnceTheAnswerIsKnownWhileTheBodyStaysOpen) {
  // Turns the different result types into one text, empty for success, so that a case can state
  // its outcome as a plain string.
  auto err = [](const auto& r) { return r.ok() ? std::string() : r.error().message(); };
  const std::string list = R"([{"id":"d1","name":"web"}])";
  const std::string domain = R"({"id":"d1","name":"web"})";
  struct Case {
    std::string name;
    std::string status, body;
    // The context is passed in so that a call which hangs can be cancelled from outside.
    std::function<std::string(const Client&, const base::Context&)> call;
    std::string want;  // the error text; empty: success
  } cases[] = {
      {"ListDomains", "200 OK", list,
       [&](const Client& c, const base::Context& ctx) { return err(c.ListDomains(ctx)); }},
      {"ListDomainsBody", "200 OK", list,
       [&](const Client& c, const base::Context& ctx) {
         int n = 0;
         // Counting records shows that the decoder got the record, and not merely that the call
         // came back.
         base::Error e = c.ListDomainsBody(ctx, [&](base::Reader& body) {
           return DecodeDomainListEach(body, DomainFields::All(), [&](Domain&) {
             ++n;
             return base::Error();
           });
         });
         return e ? e.message() : std::to_string(n) + " record";
       },
       "1 record"},
      {"ListDomains []", "200 OK", "[]",
       [&](const Client& c, const base::Context& ctx) { return err(c.ListDomains(ctx)); }},
      {"FindDomainByName", "200 OK", list,
       [&](const Client& c, const base::Context& ctx) {
         return err(c.FindDomainByName(ctx, "web"));
       }},
      {"GetDomain", "200 OK", domain,
       [&](const Client& c, const base::Context& ctx) { return err(c.GetDomain(ctx, "d1")); }},
      {"Me", "200 OK", R"({"user":{"username":"ann"}})",
       [&](const Client& c, const base::Context& ctx) { return err(c.Me(ctx)); }},
      {"LatestCLIRelease", "200 OK", R"({"version":"v2.0.0"})",
       [&](const Client& c, const base::Context& ctx) { return err(c.LatestCLIRelease(ctx)); }},
      {"LatestCLIRelease, none", "404 Not Found", R"({"error":"no release"})",
       [&](const Client& c, const base::Context& ctx) { return err(c.LatestCLIRelease(ctx)); }},
      {"DeleteDomain, answer ignored", "200 OK", domain,
       [&](const Client& c, const base::Context& ctx) {
         base::Error e = c.DeleteDomain(ctx, "d1");
         return e ? e.message() : "";
       }},
      {"PollDeviceToken, pending", "428 Precondition Required", R"({"error":"pending"})",
       [&](const Client& c, const base::Context& ctx) {
         return err(c.PollDeviceToken(ctx, "dc", "cli"));
       },
       "authorization pending"},
      {"GetDomain, error body", "404 Not Found", R"({"error":"domain d1 not found"})",
       [&](const Client& c, const base::Context& ctx) { return err(c.GetDomain(ctx, "d1")); },
       "404 Not Found: domain d1 not found"},
  };
  // Each case runs with both kinds of unfinished body, because the client learns the end of a body
  // differently in the two: from a last chunk, or from the announced length.
  for (bool chunked : {true, false}) {
    for (const Case& k : cases) {
      const std::string label = k.name + (chunked ? ", chunked" : ", short of its length");
      std::string head = "HTTP/1.1 " + k.status + "\r\nContent-Type: application/json\r\n";
      std::ostringstream size;
      // A chunk's size is written in hexadecimal: the list is 26 bytes long, so its chunk begins
      // with "1a".
      size << std::hex << k.body.size();
      // With chunks, the one of size 0 that would end the body is missing. With a length, 100
      // bytes too many are announced, 126 for the 26 of the list. The connection is held open, so
      // the client cannot take a hang-up for the end either.
      RawServer server(chunked ? head + "Transfer-Encoding: chunked\r\n\r\n" + size.str() + "\r\n" +
                                     k.body + "\r\n"
                               : head + "Content-Length: " + std::to_string(k.body.size() + 100) +
                                     "\r\n\r\n" + k.body,
                       "127.0.0.1", RawServer::kHoldOpen);
      // A time limit far beyond the watchdog's bound: only the end of the answer ends the call.
      const Client c = New(server.url(), kToken).WithTimeout(std::chrono::hours(1));
      base::Context ctx = base::Context().WithCancel();
      // Shows up in the comparison below if the call never gets to store its result.
      std::string got = "(not returned)";
      // Cancelling the context frees a call that is still waiting, so a failure is reported here
      // instead of blocking the whole run.
      EXPECT_TRUE(testing_support::FinishesWithin(
          20s, [&] { got = k.call(c, ctx); }, [&] { ctx.Cancel(); }))
          << label << ": waited for the rest of the body";
      EXPECT_EQ(got, k.want) << label;
    }
  }
}

// Takes the three stages before an answer in turn: encoding the body, building the request and
// connecting. Each has its own prefix, which tells a user where the call stopped.
TEST(Client, RequestsThatNeverGetOut) {
  // JSON has no way to write NaN, so the encoder refuses the value. The prefix shows that the call
  // failed there and did not get as far as the address.
  base::Value nan = base::Value::Map();
  nan.set("x", base::Value::Float(std::nan("")));
  auto marshal = New("http://127.0.0.1:1", "").CreateDomain({}, "web", nan);
  ASSERT_FALSE(marshal.ok());
  EXPECT_EQ(marshal.error().message().rfind("marshal body: ", 0), 0u) << marshal.error().message();

  // New accepted this server without a word; the missing scheme is noticed when the first request
  // is built.
  auto build = New("console.example", kToken).ListDomains({});
  ASSERT_FALSE(build.ok());
  EXPECT_EQ(
      build.error().message(),
      "build request: invalid URL \"console.example/api/v1/domains\": missing protocol scheme");

  const int port = ClosedPort();
  // The prefix names the method and the path, and the transport adds the address it could not
  // reach.
  auto refused = New("http://127.0.0.1:" + std::to_string(port), kToken).ListDomains({});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "GET /api/v1/domains: connect to 127.0.0.1:" +
                                           std::to_string(port) + ": connection refused");
}

TEST(Client, IdsAndServerPathsAreSentAsWritten) {
  FakeConsole console;
  // Dot segments must reach the server untouched. Folding "/api/v1/domains/.." on the client's
  // side would send the DELETE to another path than the one written.
  EXPECT_FALSE(console.client().DeleteDomain({}, ".."));
  EXPECT_EQ(console.s.last().method, "DELETE");
  EXPECT_EQ(console.s.last().target, "/api/v1/domains/..");
  console.Answer(200, R"({"id":"x"})");
  ASSERT_TRUE(console.client().GetDomain({}, "../x").ok());
  EXPECT_EQ(console.s.last().target, "/api/v1/domains/../x");
  // The release path is likewise sent with its "." and ".." parts as they stand.
  base::StringWriter out;
  EXPECT_FALSE(console.client().DownloadCLIRelease({}, "/dl/./../x", out).error);
  EXPECT_EQ(console.s.last().target, "/dl/./../x");

  // Texts that cannot stand in a URL are refused before anything is sent.
  const size_t sent = console.s.seen().size();
  const std::string base = console.s.url() + "/api/v1/domains/";
  // Sent as it is, this id would end the request line and start a header of its own. The error
  // shows the line break in escaped form, so the message itself stays on one line.
  auto control = console.client().GetDomain({}, "a\r\nX-Injected: 1");
  ASSERT_FALSE(control.ok());
  EXPECT_EQ(control.error().message(),
            "build request: invalid URL \"" + base +
                "a\\r\\nX-Injected: 1\": invalid control character in URL");
  // A "%" has to be followed by two hexadecimal digits, and here nothing follows it.
  base::Error escape = console.client().DeleteDomain({}, "100%");
  EXPECT_EQ(escape.message(),
            "build request: invalid URL \"" + base + "100%\": invalid URL escape \"%\"");
  EXPECT_EQ(console.s.seen().size(), sent);
}

TEST(Client, TimeOutAndCancellationOfAnUnansweredCall) {
  // This server gives no answer, so a call can end only through its time-out or a cancellation.
  RawServer silent("");
  Client c = New(silent.url(), kToken);
  auto timed = c.WithTimeout(300ms).ListDomains({});
  ASSERT_FALSE(timed.ok());
  EXPECT_EQ(timed.error().message(), "GET /api/v1/domains: timed out after 300ms");

  base::Context ctx = base::Context().WithCancel();
  // The pause lets the call get under way, so that the cancellation meets a request which is
  // already waiting.
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto cancelled = c.GetDomain(ctx, "abc");
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(cancelled.ok());
  // The cause must stay recognisable beneath the "GET ..." prefix, since callers ask with base::is
  // and do not compare texts.
  EXPECT_TRUE(base::is(cancelled.error(), base::ErrCanceled()));
  EXPECT_EQ(cancelled.error().message(), "GET /api/v1/domains/abc: context canceled");
}

TEST(Client, TokenNeverAppearsInErrorTexts) {
  HttpServer s;
  // Redirects to itself, so the client goes round until it reaches its own limit of 10.
  s.server.Get("/api/v1/domains", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/api/v1/domains");
  });
  RawServer silent("");
  RawServer garbage("garbage\r\n\r\n");
  // An https URL that leads to a server speaking plain HTTP, which makes the TLS handshake fail.
  const std::string https_to_plain = "https://127.0.0.1:" + std::to_string(s.port());
  // Five ways for an exchange to fail after the token has been put into the request: a redirect
  // loop, a failed handshake, a time-out, an answer that is not HTTP and a refused connection.
  std::vector<base::Error> errors = {
      New(s.url(), kToken).ListDomains({}).error(),
      New(https_to_plain, kToken).WithTimeout(5s).ListDomains({}).error(),
      New(silent.url(), kToken).WithTimeout(100ms).ListDomains({}).error(),
      New(garbage.url(), kToken).ListDomains({}).error(),
      New("http://127.0.0.1:" + std::to_string(ClosedPort()), kToken).ListDomains({}).error(),
  };
  for (const base::Error& e : errors) {
    // A missing error has no text, so it would pass both searches below unnoticed.
    ASSERT_TRUE(e);
    EXPECT_EQ(e.message().find(kToken), std::string::npos) << e.message();
    EXPECT_EQ(e.message().find("Bearer"), std::string::npos) << e.message();
  }
  EXPECT_EQ(errors[0].message(), "GET /api/v1/domains: stopped after 10 redirects");
}

TEST(Client, TokensThatCannotStandInAHeaderAreNeverSent) {
  FakeConsole console;
  const std::string control = "holds a control character";
  const std::string blank = "begins or ends with a blank";  // the server would not see it
  // The case with a NUL is built with its length, 5, because a plain literal would be cut at the
  // NUL to "ab". A tab is not counted among the control characters, so tabs at either end are
  // reported as blanks.
  const std::vector<std::pair<std::string, std::string>> tokens = {
      {"x\r\nX-Injected: 1", control},
      {std::string("ab\0cd", 5), control},
      {"tok\n", control},
      {"tok\x7f", control},
      {"\x1b[2J", control},
      {"a\vb", control},
      {"\ttok", blank},
      {"tok\t", blank},
      {" tok", blank},
      {"tok ", blank},
      {"\t", blank},
  };
  for (const auto& [token, why] : tokens) {
    EXPECT_EQ(TokenHeaderProblem(token), why) << base::GoQuote(token);
    const std::string refusal =
        "the saved token " + why + " and cannot be sent; run `oxlen-console auth login` again";
    const Client c = console.client(token);
    // Going through the whole table shows that no JSON operation gets round the check in
    // newRequest.
    for (const Operation& op : JSONOperations()) {
      base::Error e = op.call(c);
      EXPECT_EQ(e.message(), "build request: " + refusal) << op.name;
    }
    base::StringWriter out;
    // The log stream adds "build request: " as Do does, while the release look-up and the download
    // return the refusal bare.
    EXPECT_EQ(c.StreamDomainLogs({}, "abc", out, {}).message(), "build request: " + refusal);
    EXPECT_EQ(c.LatestCLIRelease({}).error().message(), refusal);
    EXPECT_EQ(c.DownloadCLIRelease({}, "/dl/x", out).error.message(), refusal);
  }
  // Looked at after all tokens and operations have been tried, so a single request that slipped
  // out would show.
  EXPECT_EQ(console.s.seen().size(), 0u);
}

// HTTP carries a tab inside a field value: such a token is sent as it is, and an error page that
// echoes the header back still shows no token.
TEST(Client, TokensWithATabInsideAreSentAndStillHidden) {
  FakeConsole console;
  // Blanks and tabs are allowed inside the token, as are bytes above 0x7F such as the two of "é".
  // The check concerns the ends and the control characters.
  for (const std::string token :
       {"tab\tinside", "a\tb", "a \t b", "tok-3f9a1c", "ey.J-_~+/=", "caf\xC3\xA9 x"}) {
    EXPECT_EQ(TokenHeaderProblem(token), "") << base::GoQuote(token);
    console.Answer(200, "[]");
    ASSERT_TRUE(console.client(token).ListDomains({}).ok()) << base::GoQuote(token);
    EXPECT_EQ(console.s.last().get("Authorization"), "Bearer " + token) << base::GoQuote(token);
    // The echo ends with a newline, which the expected text lacks because the end of an error body
    // is trimmed. The token must be replaced as a whole, its inner tab and blanks included.
    console.Answer(502, "proxy got Authorization: Bearer " + token + "\n", "text/plain");
    EXPECT_EQ(console.client(token).ListDomains({}).error().message(),
              "502 Bad Gateway: proxy got Authorization: Bearer [redacted]")
        << base::GoQuote(token);
  }
  EXPECT_EQ(TokenHeaderProblem(""), "");  // signed out: no header at all
}

TEST(Client, TransportErrorsWithATokenOfOneCommonCharacter) {
  // "t" and "e" occur in "[redacted]" itself; "1" and "0" in every loopback address.
  const std::string port = std::to_string(ClosedPort());
  for (const std::string token : {"t", "e", "1", "0"}) {
    auto refused = New("http://127.0.0.1:" + port, token).ListDomains({});
    ASSERT_FALSE(refused.ok()) << token;
    EXPECT_EQ(refused.error().message(),
              "GET /api/v1/domains: connect to 127.0.0.1:" + port + ": connection refused")
        << token;
  }
}

TEST(Client, ServerErrorsThatEchoTheAuthorizationHeaderHideTheToken) {
  HttpServer s;
  // The list gets the echo inside a JSON "error" member and the other paths get it inside HTML, so
  // the hiding is checked for both ways in which an error text is obtained.
  s.server.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 400;
    const std::string echoed = req.get_header_value("Authorization");
    res.set_content(req.path == "/api/v1/domains" ? R"({"error":"bad header: )" + echoed + R"("})"
                                                  : "<pre>Authorization: " + echoed + "</pre>",
                    req.path == "/api/v1/domains" ? "application/json" : "text/html");
  });
  for (const std::string& token : {std::string(kToken), std::string("abc")}) {
    const Client c = New(s.url(), token);
    base::StringWriter out;
    // One call for each place that uses serverError: Do, the log stream, the release look-up and
    // the download. A new place that reports a status on its own belongs here too.
    const std::vector<std::pair<base::Error, std::string>> got = {
        {c.ListDomains({}).error(), "400 Bad Request: bad header: Bearer [redacted]"},
        {c.StreamDomainLogs({}, "abc", out, {}),
         "400 Bad Request: <pre>Authorization: Bearer [redacted]</pre>"},
        {c.LatestCLIRelease({}).error(),
         "400 Bad Request: <pre>Authorization: Bearer [redacted]</pre>"},
        {c.DownloadCLIRelease({}, "/dl/x", out).error,
         "400 Bad Request: <pre>Authorization: Bearer [redacted]</pre>"},
    };
    for (const auto& [err, want] : got) EXPECT_EQ(err.message(), want) << token;
  }
}

// Serves |total| bytes of 'x' at |path| with |status|, counting what it managed to send.
struct EndlessBody {
  // Atomic, because a server thread adds to it while the test reads it.
  std::atomic<int64_t> sent{0};
  std::atomic<bool> finished{false};
  void Serve(HttpServer& s, const std::string& path, int status, int64_t total) {
    s.server.Get(path,
                 [this, &s, status, total](const httplib::Request& req, httplib::Response& res) {
                   s.Record(req);
                   res.status = status;
                   res.set_chunked_content_provider(
                       "text/plain",
                       [this, total](size_t, httplib::DataSink& sink) {
                         static const std::string chunk(64 * 1024, 'x');
                         // Whole chunks of 64 KiB are sent until the total is reached, so a
                         // |total| that is no multiple of 65536 is rounded up. 3 * 64 * 1024 takes
                         // exactly three writes.
                         if (sent >= total) {
                           sink.done();
                           return true;
                         }
                         // A failed write means that the client has hung up. Returning false ends
                         // the response, and the chunk is not counted.
                         if (!sink.write(chunk.data(), chunk.size())) return false;
                         sent += static_cast<int64_t>(chunk.size());
                         return true;
                       },
                       [this](bool) { finished = true; });
                 });
  }
  // However long the server takes to notice that the client hung up.
  void AwaitFinish() {
    while (!finished) std::this_thread::sleep_for(10ms);
  }
};

// The server offers 1 GiB, of which the error text takes 4096 bytes. What matters is that the
// client then hangs up instead of reading the rest.
TEST(Client, HugeErrorBodyIsReadOnlyTo4096Bytes) {
  HttpServer s;
  EndlessBody gib;
  gib.Serve(s, "/api/v1/domains", 500, int64_t{1} << 30);
  auto got = New(s.url(), kToken).ListDomains({});
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "500 Internal Server Error: " + std::string(4096, 'x'));
  // |sent| may still grow until the server notices the closed connection, so comparing it earlier
  // would prove little.
  gib.AwaitFinish();
  // The bound of 64 MiB leaves ample room for what the socket buffers on both sides swallow, yet
  // is a sixteenth of the body on offer.
  EXPECT_LT(gib.sent, int64_t{64} << 20) << "the client kept reading the error body";
}

// Every call asks for gzip and reads a compressed answer as the plain one; every bound counts
// the bytes as decoded.
TEST(Client, CompressedAnswersReadAsPlainOnes) {
  FakeConsole console;
  const std::string domain = R"({"id":"abc","name":"web"})";
  console.Answer(200, domain, "application/json", true);
  auto got = console.client().GetDomain({}, "abc");
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->Name, "web");
  // The header has to be asked for on purpose, because a server sends compressed answers to
  // clients that say they accept them.
  EXPECT_EQ(console.s.last().get("Accept-Encoding"), "gzip");

  // A body of 1000 blanks before the record compresses far below the limit, not so decoded.
  console.Answer(200, std::string(1000, ' ') + domain, "application/json", true);
  // Decoded, the body is 1025 bytes long, over the limit of 500, although far fewer bytes crossed
  // the wire. A limit that counted the compressed bytes would let it pass.
  auto limited = console.client().WithBodyLimit(500).GetDomain({}, "abc");
  ASSERT_FALSE(limited.ok());
  EXPECT_EQ(limited.error().message(), "decode response: exceeded max body size of 500 bytes");

  console.Answer(404, R"({"error":"domain abc not found"})", "application/json", true);
  EXPECT_EQ(console.client().GetDomain({}, "abc").error().message(),
            "404 Not Found: domain abc not found");
  // Error bodies are cut after decoding as well: of the 10000 bytes, the first 4096 make up the
  // text.
  console.Answer(502, std::string(10000, 'x'), "text/html", true);
  EXPECT_EQ(console.client().GetDomain({}, "abc").error().message(),
            "502 Bad Gateway: " + std::string(4096, 'x'));

  console.Answer(200, "line 1\nline 2\n", "text/plain", true);
  base::StringWriter logs;
  EXPECT_FALSE(console.client().StreamDomainLogs({}, "d1", logs, {}));
  EXPECT_EQ(logs.str(), "line 1\nline 2\n");

  std::string binary;
  // The pattern repeats after 251 bytes, an odd length that does not line up with buffers sized in
  // powers of two, so a lost or doubled block changes the content. It also contains zero bytes.
  for (int i = 0; i < 300000; ++i) binary += static_cast<char>(i * 7 % 251);
  console.Answer(200, binary, "application/octet-stream", true);
  base::StringWriter file;
  DownloadResult download = console.client().DownloadCLIRelease({}, "/dl/x", file);
  EXPECT_FALSE(download.error) << download.error.message();
  // |bytes| counts what was written to the file, not the smaller number of bytes received.
  EXPECT_EQ(download.bytes, static_cast<int64_t>(binary.size()));
  // Compared with == inside EXPECT_TRUE, so that a failure does not print 300000 bytes twice.
  EXPECT_TRUE(file.str() == binary);

  console.Answer(200, domain, "application/json", false);  // what a server sends unasked
  EXPECT_TRUE(console.client().GetDomain({}, "abc").ok());
}

// A small compressed answer that decodes without end: |head| as one gzip member, then members
// of 1 MiB of |fill| each for as long as the client reads.
void ServeGzipBomb(HttpServer& s, const std::string& path, int status, const std::string& head,
                   char fill) {
  // Gzip members set one after another form a valid stream, so the body can go on without end
  // while each piece is compressed just once.
  s.server.Get(path, [&s, status, head, fill](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    res.set_header("Content-Encoding", "gzip");
    // Every request gets its own flag. It lives on the heap because the provider runs after this
    // handler has returned.
    auto started = std::make_shared<bool>(false);
    res.set_chunked_content_provider(
        "application/json", [&s, head, fill, started](size_t, httplib::DataSink& sink) {
          // Both units are static, so the 1 MiB blocks are compressed the first time the provider
          // runs and then sent again and again.
          static const std::string x = devconsole::Gzip(std::string(1 << 20, 'x'));
          static const std::string blank = devconsole::Gzip(std::string(1 << 20, ' '));
          if (!*started) {
            *started = true;
            const std::string first = devconsole::Gzip(head);
            return sink.write(first.data(), first.size());
          }
          // A blank is the one fill that is treated apart; any other character sends the unit of
          // 'x'.
          const std::string& unit = fill == ' ' ? blank : x;
          return !s.closing && sink.write(unit.data(), unit.size());
        });
  });
}

// The caps of plain answers stop it, counting decoded bytes. (Memory stays bounded: see the
// built program under a memory limit in tests/e2e.)
TEST(Client, CompressedAnswersThatExpandWithoutEndMeetTheSameCaps) {
  HttpServer s;
  // The heads decide which cap is met. An open string runs into the decoder's string limit, and
  // blanks after "[" belong to no value, so just the body limit can stop them. The path with
  // status 500 meets the 4096 bytes of an error text, and the download is stopped by its writer.
  ServeGzipBomb(s, "/api/v1/domains/abc", 200, R"({"id":")", 'x');
  ServeGzipBomb(s, "/api/v1/domains", 200, "[", ' ');
  ServeGzipBomb(s, "/api/v1/domains/gone", 500, "", 'x');
  ServeGzipBomb(s, "/dl/x", 200, "", 'x');
  const Client c = New(s.url(), kToken);

  auto string = c.GetDomain({}, "abc");
  ASSERT_FALSE(string.ok());
  EXPECT_EQ(string.error().message(),
            "decode response: exceeded max string length of 16777216 bytes");
  // Lowered to 64 MiB, which is the 67108864 of the message, so that the test need not decode the
  // default 2 GiB.
  auto blanks = c.WithBodyLimit(64 << 20).ListDomains({});
  ASSERT_FALSE(blanks.ok());
  EXPECT_EQ(blanks.error().message(), "decode response: exceeded max body size of 67108864 bytes");
  EXPECT_EQ(c.GetDomain({}, "gone").error().message(),
            "500 Internal Server Error: " + std::string(4096, 'x'));

  // A writer that takes 8 MiB and refuses more, as the upgrade's file does past its limit.
  struct CappedWriter : base::Writer {
    int64_t taken = 0;
    base::Error Write(std::string_view data) override {
      // A piece that does not fit is refused as a whole, so |taken| counts accepted bytes and
      // never passes 8 MiB.
      if (taken + static_cast<int64_t>(data.size()) > (8 << 20)) return base::errorf("too large");
      taken += static_cast<int64_t>(data.size());
      return base::Error();
    }
  } capped;
  DownloadResult download = c.DownloadCLIRelease({}, "/dl/x", capped);
  EXPECT_EQ(download.error.message(), "too large");
  // The count must agree with the writer's own, so the refused piece may not be included.
  EXPECT_EQ(download.bytes, capped.taken);
  // Coming within 256 KiB of the cap shows that the copy fed the writer in modest pieces until one
  // was refused.
  EXPECT_GT(capped.taken, (8 << 20) - (256 << 10));
}

// A tail of 0 or less is the same as none. With all options set, the keys come out in alphabetical
// order and not in the order of the fields. In the last case "é" is escaped as its two UTF-8
// bytes, while "~", ".", "_" and "-" stay as they are.
TEST(LogsQuery, EncodesSortedFormEscapedParameters) {
  struct Case {
    LogsOptions opts;
    std::string want;
  } cases[] = {
      {{}, ""},
      {{.Tail = 0}, ""},
      {{.Tail = -5}, ""},
      {{.Tail = 100}, "tail=100"},
      {{.Follow = true, .Tail = 50, .Since = "5m", .Container = "sidecar", .Previous = true},
       "container=sidecar&follow=true&previous=true&since=5m&tail=50"},
      {{.Since = "1 h+2/é~._-"}, "since=1+h%2B2%2F%C3%A9~._-"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogsQuery(c.opts), c.want);
}

TEST(StreamDomainLogs, SendsThePlainTextRequest) {
  FakeConsole console;
  console.Answer(200, "line 1\nline 2\n", "text/plain");
  // The second round is signed out: the stream is requested all the same, just without the header.
  for (const std::string& token : {std::string(kToken), std::string()}) {
    base::StringWriter out;
    base::Error e =
        console.client(token).StreamDomainLogs({}, "d 1", out, {.Tail = 100, .Since = "a b"});
    ASSERT_FALSE(e) << e.message();
    EXPECT_EQ(out.str(), "line 1\nline 2\n");
    Seen seen = console.s.last();
    EXPECT_EQ(seen.method, "GET");
    // The blank in the id becomes "%20" and the one in the query "+", because LogsQuery escapes
    // the query itself while the id is escaped on its way into the URL.
    EXPECT_EQ(seen.target, "/api/v1/domains/d%201/logs?since=a+b&tail=100");
    EXPECT_EQ(seen.get("Accept"), "text/plain");
    EXPECT_EQ(seen.get("User-Agent"), "console-cli");
    EXPECT_FALSE(seen.has("Content-Type"));
    EXPECT_EQ(seen.has("Authorization"), !token.empty());
  }
}

// The texts for 403 and 428 are those of ordinary server errors, unlike what the JSON calls return
// for the same statuses.
TEST(StreamDomainLogs, FailureStatusesAndTransportErrors) {
  FakeConsole console;
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {403, R"({"error":"not your domain"})", "403 Forbidden: not your domain"},
      {428, "", "428 Precondition Required"},
      {404, "", "404 Not Found"},
  };
  for (const Case& c : cases) {
    console.Answer(c.status, c.body);
    base::StringWriter out;
    base::Error e = console.client().StreamDomainLogs({}, "d1", out, {});
    EXPECT_EQ(e.message(), c.want);
    // A caller that asks for the sentinel must not find it here, even though the status is 403.
    EXPECT_FALSE(base::is(e, ErrAccessDenied()));
    // An error body belongs in the message and must not be mixed into the log output.
    EXPECT_EQ(out.str(), "");
  }

  const int port = ClosedPort();
  base::StringWriter out;
  base::Error refused = New("http://127.0.0.1:" + std::to_string(port), kToken)
                            .StreamDomainLogs({}, "d1", out, {.Tail = 100});
  // The whole target, query included, is part of the prefix, so the message shows which logs were
  // asked for.
  EXPECT_EQ(refused.message(), "GET /api/v1/domains/d1/logs?tail=100: connect to 127.0.0.1:" +
                                   std::to_string(port) + ": connection refused");
  EXPECT_EQ(New("nope", "").StreamDomainLogs({}, "d1", out, {}).message(),
            "build request: invalid URL \"nope/api/v1/domains/d1/logs\": missing protocol scheme");
}

TEST(StreamDomainLogs, FailedWriteEndsTheCopy) {
  FakeConsole console;
  console.Answer(200, "some log\n", "text/plain");
  FailingWriter out;
  // The answer itself is fine and the writer is what fails. Its error keeps its own text behind
  // the prefix for the stream.
  EXPECT_EQ(console.client().StreamDomainLogs({}, "d1", out, {}).message(),
            "read log stream: write /dev/stdout: broken pipe");
}

// A follow stream: |lines| sent one by one with |gap| between them, then silence until the client
// goes away or, with |close_after|, the end of the body.
void ServeFollow(HttpServer& s, std::vector<std::string> lines, std::chrono::milliseconds gap,
                 bool close_after) {
  s.server.Get(
      ".*", [&s, lines, gap, close_after](const httplib::Request& req, httplib::Response& res) {
        s.Record(req);
        // Lives on the heap, as the provider is called again for each piece, long after the
        // handler has returned.
        auto next = std::make_shared<size_t>(0);
        res.set_chunked_content_provider(
            "text/plain", [&s, lines, gap, close_after, next](size_t, httplib::DataSink& sink) {
              if (*next < lines.size()) {
                // The gap lies between lines, so the first one goes out at once: three lines have
                // two gaps.
                if (*next > 0) s.Wait(gap);
                const std::string& l = lines[(*next)++];
                return sink.write(l.data(), l.size());
              }
              if (close_after) {
                sink.done();
                return true;
              }
              // Returning true without having written keeps the response open and silent. The
              // short wait keeps this loop from spinning.
              s.Wait(20ms);
              return !s.closing.load();
            });
      });
}

TEST(StreamDomainLogs, FollowEndsWhenTheServerCloses) {
  HttpServer s;
  // Slower than the JSON calls' time-out would allow: the stream has none.
  ServeFollow(s, {"a\n", "partial", " line\n"}, 250ms, true);
  base::StringWriter out;
  // Two gaps of 250 ms make the stream last about 500 ms, well over the 200 ms set here. The
  // pieces need not be whole lines either: "partial" and " line" are simply joined.
  base::Error e =
      New(s.url(), kToken).WithTimeout(200ms).StreamDomainLogs({}, "d1", out, {.Follow = true});
  EXPECT_FALSE(e) << e.message();
  EXPECT_EQ(out.str(), "a\npartial line\n");
  EXPECT_EQ(s.last().target, "/api/v1/domains/d1/logs?follow=true");
}

// Plain or compressed with a flush after each piece, as a server compressing a stream does.
TEST(StreamDomainLogs, EachPieceIsWrittenBeforeTheNextArrives) {
  for (bool gzip : {false, true}) {
    HttpServer s;
    const std::vector<std::string> lines = {"one\n", "two\n", "three\n"};
    // Written by the client's side of the test and read by the server thread, which compares it
    // with what it has sent so far.
    std::atomic<size_t> delivered{0};
    std::atomic<int> held_back{0};
    s.server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
      auto next = std::make_shared<size_t>(0);
      // Counts plain bytes before compression, so that it can be compared with |delivered|, which
      // counts decoded ones.
      auto sent = std::make_shared<size_t>(0);
      auto encoder = std::make_shared<devconsole::GzipStream>();
      if (gzip) res.set_header("Content-Encoding", "gzip");
      res.set_chunked_content_provider(
          "text/plain", [&, next, sent, encoder](size_t, httplib::DataSink& sink) {
            // A client that kept bytes back to fill a block would wait here for the next piece
            // while this waits for it: generously bounded, then counted.
            for (int i = 0; i < 1000 && delivered < *sent && !s.closing; ++i) s.Wait(10ms);
            // Getting here with bytes still missing takes 1000 waits of 10 ms, about ten seconds,
            // or a server that is shutting down. It is counted and not asserted, because this runs
            // on a server thread.
            if (delivered < *sent) ++held_back;
            if (*next == lines.size()) {
              // The compressed stream still needs its ending, without which the client would see a
              // body that was cut short.
              const std::string end = gzip ? encoder->Finish() : "";
              if (!end.empty()) sink.write(end.data(), end.size());
              sink.done();
              return true;
            }
            const std::string& l = lines[(*next)++];
            *sent += l.size();
            // The encoder's output for this line must be decodable by itself, or the client could
            // not deliver the line before the next one is sent.
            const std::string piece = gzip ? encoder->Piece(l) : l;
            return sink.write(piece.data(), piece.size());
          });
    });
    struct CountingWriter : base::StringWriter {
      explicit CountingWriter(std::atomic<size_t>& n) : n_(n) {}
      base::Error Write(std::string_view data) override {
        // Stores the data before counting it, because the count is what lets the server thread go
        // on to the next piece.
        base::Error e = base::StringWriter::Write(data);
        n_ += data.size();
        return e;
      }
      std::atomic<size_t>& n_;
    } out(delivered);
    EXPECT_FALSE(New(s.url(), kToken).StreamDomainLogs({}, "d1", out, {.Follow = true}));
    EXPECT_EQ(out.str(), "one\ntwo\nthree\n") << (gzip ? "gzip" : "plain");
    // The text alone would be right even if everything had arrived at the end; this is the check
    // that each piece came through in time.
    EXPECT_EQ(held_back, 0) << (gzip ? "gzip" : "plain");
  }
}

TEST(StreamDomainLogs, CancelDuringASilentStreamIsSuccess) {
  HttpServer s;
  ServeFollow(s, {"first\n", "second\n"}, 10ms, false);
  base::Context ctx = base::Context().WithCancel();
  // The canceller reads this writer while the stream is still writing to it, so it has to be one
  // that two threads may share.
  SharedWriter out;
  std::thread canceller([&] {
    // Cancel from another thread once both lines are in, however long they take, and the
    // stream has gone silent.
    while (out.str().size() < 13) std::this_thread::sleep_for(10ms);
    // All 13 bytes are in by now, 6 of "first\n" and 7 of "second\n". The further 200 ms let the
    // cancellation fall into the silence after them.
    std::this_thread::sleep_for(200ms);
    ctx.Cancel();
  });
  base::Error e =
      New(s.url(), kToken).StreamDomainLogs(ctx, "d1", out, {.Follow = true, .Tail = 10});
  canceller.join();
  // Success, although the copy was broken off. What had arrived before the cancellation must be
  // kept, as the next line checks.
  EXPECT_FALSE(e) << e.message();
  EXPECT_EQ(out.str(), "first\nsecond\n");
}

// No answer ever comes, so here the cancellation surfaces from the request itself and not from
// copying the body. StreamDomainLogs handles the two in separate places.
TEST(StreamDomainLogs, CancelBeforeAnyAnswerIsSuccess) {
  RawServer silent("");
  base::Context ctx = base::Context().WithCancel();
  std::thread canceller([&] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  base::StringWriter out;
  base::Error e = New(silent.url(), kToken).StreamDomainLogs(ctx, "d1", out, {.Follow = true});
  canceller.join();
  EXPECT_FALSE(e) << e.message();
  // A deadline is not a cancellation.
  base::Error late =
      New(silent.url(), kToken).StreamDomainLogs(base::Context().WithTimeout(100ms), "d1", out, {});
  // The error for a passed deadline keeps its prefix, so a caller that set a time limit sees that
  // the stream did not end by itself.
  EXPECT_EQ(late.message(), "GET /api/v1/domains/d1/logs: context deadline exceeded");
}

TEST(LatestCLIRelease, OutcomesByStatus) {
  FakeConsole console;
  console.Answer(
      200,
      R"({"version":"v0.3.0","assets":[{"os":"linux","arch":"amd64","url":"/dl/x","size":12}]})");
  // Works signed out as well, and then sends no Authorization header.
  auto m = console.client("").LatestCLIRelease({});
  ASSERT_TRUE(m.ok()) << m.error().message();
  ASSERT_TRUE(m->has_value());
  EXPECT_EQ((*m)->Version, "v0.3.0");
  ASSERT_EQ((*m)->Assets.size(), 1u);
  EXPECT_EQ((*m)->Assets[0].URL, "/dl/x");
  Seen seen = console.s.last();
  EXPECT_EQ(seen.target, "/api/v1/cli/latest");
  EXPECT_EQ(seen.get("Accept"), "application/json");
  EXPECT_FALSE(seen.has("Authorization"));
  EXPECT_FALSE(seen.has("Content-Type"));

  for (int none : {404, 503}) {
    console.Answer(none, R"({"error":"no release"})");
    auto got = console.client().LatestCLIRelease({});
    // No error and yet no manifest: the caller has to look at both. The "error" text in the body
    // is not reported.
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_FALSE(got->has_value());
  }
  struct Case {
    int status;
    std::string body;
    std::string want;
  } cases[] = {
      {500, R"({"error":"db down"})", "500 Internal Server Error: db down"},
      {403, "", "403 Forbidden"},
      {428, "", "428 Precondition Required"},
      {200, "", "decode release manifest: EOF"},
      {200, "[1]", ""},  // some decode failure; the text is the decoder's
  };
  for (const Case& c : cases) {
    console.Answer(c.status, c.body);
    auto got = console.client().LatestCLIRelease({});
    ASSERT_FALSE(got.ok()) << c.status << " " << c.body;
    // An empty |want| marks a case in which just the prefix is compared.
    if (c.want.empty()) {
      EXPECT_EQ(got.error().message().rfind("decode release manifest: ", 0), 0u)
          << got.error().message();
    } else {
      EXPECT_EQ(got.error().message(), c.want);
    }
    // The look-up has no sentinels, so its 403 must not pass for the refusal that a JSON call
    // reports.
    EXPECT_FALSE(base::is(got.error(), ErrAccessDenied()));
  }

  const int port = ClosedPort();
  auto refused = New("http://127.0.0.1:" + std::to_string(port), kToken).LatestCLIRelease({});
  ASSERT_FALSE(refused.ok());
  // Unlike the JSON calls, nothing is put in front of the transport's own text here.
  EXPECT_EQ(refused.error().message(),
            "connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
}

TEST(DownloadCLIRelease, CopiesTheBodyAndCounts) {
  HttpServer s;
  EndlessBody body;
  // Three chunks of 64 KiB, 196608 bytes in all, so the copy has to go through more than one
  // piece.
  body.Serve(s, "/dl/oxlen-linux-amd64", 200, 3 * 64 * 1024);
  base::StringWriter out;
  DownloadResult r = New(s.url(), kToken).DownloadCLIRelease({}, "/dl/oxlen-linux-amd64", out);
  EXPECT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.bytes, 3 * 64 * 1024);
  EXPECT_EQ(out.str(), std::string(3 * 64 * 1024, 'x'));
  Seen seen = s.last();
  EXPECT_EQ(seen.get("Accept"), "application/octet-stream");
  EXPECT_EQ(seen.get("Authorization"), std::string("Bearer ") + kToken);
}

TEST(DownloadCLIRelease, SlowerThanTheJSONTimeOutStillCompletes) {
  HttpServer s;
  ServeFollow(s, {"bin", "ary"}, 400ms, true);
  base::StringWriter out;
  // The 400 ms between the two pieces are twice the time-out set on this client, which the
  // download must not apply.
  DownloadResult r = New(s.url(), "").WithTimeout(200ms).DownloadCLIRelease({}, "/dl/x", out);
  EXPECT_FALSE(r.error) << r.error.message();
  EXPECT_EQ(r.bytes, 6);
  EXPECT_EQ(out.str(), "binary");
  EXPECT_FALSE(s.last().has("Authorization"));
}

TEST(DownloadCLIRelease, Failures) {
  FakeConsole console;
  console.Answer(404, R"({"error":"no such asset"})");
  base::StringWriter out;
  DownloadResult missing = console.client().DownloadCLIRelease({}, "/dl/x", out);
  EXPECT_EQ(missing.error.message(), "404 Not Found: no such asset");
  // The body of a failed answer goes into the error text, so nothing is counted and the writer
  // stays empty.
  EXPECT_EQ(missing.bytes, 0);
  EXPECT_EQ(out.str(), "");

  console.Answer(200, "payload", "application/octet-stream");
  FailingWriter broken;
  DownloadResult refused_write = console.client().DownloadCLIRelease({}, "/dl/x", broken);
  // An error from copying comes back without a prefix, while one from connecting, below, is marked
  // "download: ".
  EXPECT_EQ(refused_write.error.message(), "write /dev/stdout: broken pipe");

  const int port = ClosedPort();
  DownloadResult refused =
      New("http://127.0.0.1:" + std::to_string(port), kToken).DownloadCLIRelease({}, "/dl/x", out);
  EXPECT_EQ(refused.error.message(),
            "download: connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
}

TEST(DownloadCLIRelease, OnlyPathsOnTheServerAreRequested) {
  FakeConsole console;
  base::StringWriter out;
  // Appended to the base address, these would name another host, or a path glued to the port.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"@elsewhere.example/x", R"("@elsewhere.example/x")"},
      {"https://elsewhere.example/x", R"("https://elsewhere.example/x")"},
      {".elsewhere.example/x", R"(".elsewhere.example/x")"},
      {"", R"("")"},
      {"\x1b[2J", R"("\x1b[2J")"},
  };
  // The path is shown quoted and escaped, so an escape sequence in it does not reach the terminal.
  // An empty path fails the same test, as it does not begin with "/".
  for (const auto& [path, shown] : refused) {
    DownloadResult r = console.client().DownloadCLIRelease({}, path, out);
    EXPECT_EQ(r.error.message(), "release asset url " + shown + " is not a path on the server");
  }
  EXPECT_EQ(console.s.seen().size(), 0u);
  console.Answer(200, "bin", "application/octet-stream");
  // Two slashes pass the check because the first character is "/". Appended to the server's
  // address they are still part of its path, and the Host header below proves that the request
  // stayed with this server.
  DownloadResult doubled = console.client().DownloadCLIRelease({}, "//elsewhere.example/x", out);
  EXPECT_FALSE(doubled.error) << doubled.error.message();
  EXPECT_EQ(console.s.last().get("Host"), "127.0.0.1:" + std::to_string(console.s.port()));
}

// Behind a front that sends http to https on another port of the same host, as the usual front of
// a web service does: every kind of request lands with its token.
TEST(Client, RequestsFollowTheFrontToHttpsWithTheToken) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  // SSL_CERT_FILE names OpenSSL's default file of trusted certificates, so the client accepts the
  // certificate that the test's own CA has issued.
  ScopedEnv trust("SSL_CERT_FILE", ca.ca_file());
  HttpServer tls(ca.cert(), ca.key());
  // Returns a handler that holds its own copy of |body|, since it runs long after this call is
  // over.
  auto answer = [&tls](std::string body) {
    return [&tls, body](const httplib::Request& req, httplib::Response& res) {
      tls.Record(req);
      res.set_content(body, "application/json");
    };
  };
  tls.server.Get("/api/v1/domains", answer(R"([{"id":"d1","name":"web"}])"));
  tls.server.Delete("/api/v1/domains/d1", answer("{}"));
  tls.server.Get("/api/v1/domains/d1/logs", answer("a log line\n"));
  tls.server.Get("/dl/x", answer("binary"));
  HttpServer front;
  // Passes path and query on as received, so just the scheme and the port change.
  auto upgrade = [&tls](const httplib::Request& req, httplib::Response& res) {
    res.status = 301;
    res.set_header("Location", tls.url() + req.target);
  };
  front.server.Get(".*", upgrade);
  front.server.Delete(".*", upgrade);

  const Client c = New(front.url(), kToken);
  auto list = c.ListDomains({});
  ASSERT_TRUE(list.ok()) << list.error().message();
  EXPECT_EQ(list->Items.size(), 1u);
  EXPECT_FALSE(c.DeleteDomain({}, "d1"));
  base::StringWriter out;
  EXPECT_FALSE(c.StreamDomainLogs({}, "d1", out, {.Tail = 5}));
  // Uses the same writer as the log stream before it, so the text compared below is the two bodies
  // one after the other.
  DownloadResult download = c.DownloadCLIRelease({}, "/dl/x", out);
  EXPECT_FALSE(download.error) << download.error.message();
  EXPECT_EQ(out.str(), "a log line\nbinary");

  const std::vector<Seen> seen = tls.seen();
  // Four operations make four requests on the https side, in the order of the calls above.
  ASSERT_EQ(seen.size(), 4u);
  // Some clients turn a redirected request into a GET, so the method is checked after the 301.
  EXPECT_EQ(seen[1].method, "DELETE");
  EXPECT_EQ(seen[2].target, "/api/v1/domains/d1/logs?tail=5");
  for (const Seen& r : seen) {
    EXPECT_EQ(r.get("Authorization"), std::string("Bearer ") + kToken) << r.target;
  }
}

TEST(Client, TheRequestsOfACommandShareOneConnection) {
  testing_support::TestCA ca;
  if (!ca.ok()) GTEST_SKIP() << "openssl cannot make test certificates";
  ScopedEnv trust("SSL_CERT_FILE", ca.ca_file());
  // Runs once over plain HTTP and once over TLS, as a connection has to be kept for reuse in both.
  for (bool tls : {false, true}) {
    std::unique_ptr<HttpServer> made =
        tls ? std::make_unique<HttpServer>(ca.cert(), ca.key()) : std::make_unique<HttpServer>();
    HttpServer& s = *made;
    // The ten requests below must fit into what the server allows on one connection, or it would
    // close that connection itself.
    s.server.set_keep_alive_max_count(100);
    // Each request is made once the server has written the whole answer before it, as the
    // requests of a command follow each other: a rest that is on its way is read while the next
    // request starts, and nothing waits for a rest that never comes.
    std::atomic<size_t> written{0};
    s.server.set_logger([&](const httplib::Request&, const httplib::Response&) { ++written; });
    auto after_answers = [&](size_t n) {
      // Gives up after 2000 waits of 5 ms, about ten seconds, so a missing answer leads to a
      // failed check further down and not to a hang.
      for (int i = 0; i < 2000 && written < n; ++i) std::this_thread::sleep_for(5ms);
    };
    std::atomic<int> polls{0};
    auto answer = [&s](int status, std::string body) {
      return [&s, status, body](const httplib::Request& req, httplib::Response& res) {
        s.Record(req);
        res.status = status;
        res.set_content(body, "application/json");
      };
    };
    // Unread answers of every kind: ignored, refused, pending, error bodies.
    s.server.Get("/api/v1/cli/latest", answer(404, R"({"error":"no release configured"})"));
    s.server.Get("/api/v1/domains", answer(200, R"([{"id":"d1","name":"web"}])"));
    s.server.Patch("/api/v1/domains/d1", answer(200, R"({"id":"d1"})"));
    s.server.Delete("/api/v1/domains/d1", answer(200, R"({"deleted":true})"));
    s.server.Get("/api/v1/domains/d1/logs", answer(200, "a log line\n"));
    s.server.Get("/api/v1/domains/gone", answer(500, R"({"error":"boom"})"));
    s.server.Get("/dl/x", answer(200, "binary"));
    s.server.Post("/api/auth/token", [&](const httplib::Request& req, httplib::Response& res) {
      s.Record(req);
      // The first two polls are pending and the third succeeds, which is what the loop below
      // expects with i == 2.
      res.status = ++polls < 3 ? 428 : 200;
      res.set_content(res.status == 428 ? R"({"error":"authorization_pending"})"
                                        : R"({"access_token":"t","expires_in":60})",
                      "application/json");
    });

    const base::Context ctx;
    // The upgrade notice's check, then the command's own requests, each through its own Client.
    auto none = New(s.url(), kToken).LatestCLIRelease(ctx.WithTimeout(3s));
    ASSERT_TRUE(none.ok()) << none.error().message();
    const Client c = New(s.url(), kToken);
    for (int i = 0; i < 3; ++i) {
      // One answer precedes the first poll, that of the release look-up, so the wait is for 1, 2
      // and then 3 answers.
      after_answers(1 + i);
      // A new Client without a token for each poll, so the connection has to be shared between
      // clients and cannot belong to one of them.
      auto token = New(s.url(), "").PollDeviceToken(ctx, "dc", "cli");
      EXPECT_EQ(token.ok(), i == 2) << (token.ok() ? "" : token.error().message());
    }
    after_answers(4);
    auto found = c.FindDomainByName(ctx, "web");
    ASSERT_TRUE(found.ok() && found->has_value());
    base::Value patch = base::Value::Record();
    after_answers(5);
    EXPECT_FALSE(c.UpdateDomain(ctx, "d1", patch));
    after_answers(6);
    EXPECT_FALSE(c.DeleteDomain(ctx, "d1"));
    after_answers(7);
    // An error body is read for its text, which must leave the connection fit for the next
    // request.
    EXPECT_EQ(c.GetDomain(ctx, "gone").error().message(), "500 Internal Server Error: boom");
    base::StringWriter out;
    after_answers(8);
    EXPECT_FALSE(c.StreamDomainLogs(ctx, "d1", out, {}));
    after_answers(9);
    EXPECT_FALSE(c.DownloadCLIRelease(ctx, "/dl/x", out).error);
    EXPECT_EQ(out.str(), "a log line\nbinary");

    const std::vector<Seen> seen = s.seen();
    // One release look-up, three polls and six further operations make ten.
    ASSERT_EQ(seen.size(), 10u);
    for (const Seen& r : seen) {
      // The client's port is the same for as long as the connection is, so a differing port
      // reveals a new one.
      EXPECT_EQ(r.remote_port, seen[0].remote_port)
          << (tls ? "https " : "http ") << r.method << " " << r.target << " used a new connection";
    }
  }
}

}  // namespace
}  // namespace client
