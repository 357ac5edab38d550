/*
 * Gives each domain test a console to talk to: it saves a signed-in configuration that names the
 * loopback server and registers the handlers of the domain endpoints. A handler records the
 * request and then answers from answers_, read when the request comes, so a test may still change
 * those fields after SetUp. DomainRequests picks the domain calls out of what was recorded.
 */
#include "testing/domain_console.h"

#include <chrono>
#include <memory>

#include "testing/file_io.h"

namespace testing_support {

void DomainConsoleTest::SetUp() {
  SaveConfig("server: " + server_.url() + "\ntoken: tok\n");
  Serve();
}

void DomainConsoleTest::SaveConfig(const std::string& yaml) { WriteFile(config_path(), yaml); }

// The match is by prefix, so requests below a domain, such as /api/v1/domains/d1/logs, are
// returned too.
std::vector<Seen> DomainConsoleTest::DomainRequests() {
  std::vector<Seen> r;
  for (auto& s : server_.seen()) {
    if (s.target.rfind("/api/v1/domains", 0) == 0) r.push_back(s);
  }
  return r;
}

void DomainConsoleTest::Serve() {
  auto& s = server_.server;
  auto json = [this](const httplib::Request& req, httplib::Response& res, int status,
                     const std::string& body) {
    server_.Record(req);
    res.status = status;
    if (!answers_.hold_open) {
      res.set_content(body, "application/json");
      return;
    }
    res.set_chunked_content_provider("application/json",
                                     [this, body](size_t, httplib::DataSink& sink) {
                                       sink.write(body.data(), body.size());
                                       // Holds the response open after its bytes are out.
                                       // Returning false once the server closes ends it without
                                       // the last chunk, so the client never sees a complete body.
                                       while (!server_.closing)
                                         server_.Wait(std::chrono::seconds(1));
                                       return false;
                                     });
  };
  s.Get("/api/v1/domains", [this, json](const httplib::Request& q, httplib::Response& r) {
    json(q, r, 200, answers_.list);
  });
  // [^/]+ matches a single path segment, which keeps /d1/status and /d1/logs out of this route.
  s.Get("/api/v1/domains/[^/]+", [this, json](const httplib::Request& q, httplib::Response& r) {
    json(q, r, answers_.domain_status, answers_.domain);
  });
  s.Get("/api/v1/domains/[^/]+/status",
        [this, json](const httplib::Request& q, httplib::Response& r) {
          json(q, r, answers_.domain_status, answers_.status);
        });
  s.Post("/api/v1/domains", [this, json](const httplib::Request& q, httplib::Response& r) {
    json(q, r, answers_.change_status, answers_.created);
  });
  s.Patch("/api/v1/domains/[^/]+", [this, json](const httplib::Request& q, httplib::Response& r) {
    json(q, r, answers_.change_status, "{}");
  });
  s.Delete("/api/v1/domains/[^/]+", [this, json](const httplib::Request& q, httplib::Response& r) {
    json(q, r, answers_.change_status, "");
  });
  s.Get("/api/v1/domains/[^/]+/logs", [this](const httplib::Request& q, httplib::Response& r) {
    server_.Record(q);
    // The provider is called repeatedly for one response; this flag, kept across the calls, makes
    // the log lines go out once.
    auto sent = std::make_shared<bool>(false);
    r.set_chunked_content_provider("text/plain", [this, sent](size_t, httplib::DataSink& sink) {
      if (!*sent) {
        *sent = true;
        return sink.write(answers_.logs.data(), answers_.logs.size());
      }
      if (!answers_.follow_forever) {
        sink.done();
        return true;
      }
      // Returning true with nothing written keeps the stream open in silence; the short wait lets
      // a closing server be noticed soon.
      server_.Wait(std::chrono::milliseconds(20));
      return !server_.closing.load();
    });
  });
}

}  // namespace testing_support
