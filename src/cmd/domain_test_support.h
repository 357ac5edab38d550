// Test fixture of the domain commands: a loopback console that serves the domain endpoints from
// settable canned answers, and a signed-in configuration pointing at it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/io.h"
#include "client/test_servers.h"
#include "cmd/root.h"
#include "testing/vectors.h"

namespace cmd_testing {

// Fails every write with "disk on fire".
class FailingWriter : public base::Writer {
 public:
  base::Error Write(std::string_view) override { return base::errorf("disk on fire"); }
};

// Collects writes from any thread.
class SharedWriter : public base::Writer {
 public:
  base::Error Write(std::string_view data) override {
    std::lock_guard<std::mutex> lock(mu_);
    buf_.append(data);
    return base::Error();
  }
  std::string str() {
    std::lock_guard<std::mutex> lock(mu_);
    return buf_;
  }

 private:
  std::mutex mu_;
  std::string buf_;
};

// What the console answers; set fields before running a command.
struct Answers {
  std::string list = "[]";                             // GET /api/v1/domains
  std::string domain = R"({"id":"d1","name":"web"})";  // GET /api/v1/domains/{id}
  std::string status = R"({"id":"d1","name":"web","phase":"Ready"})";
  int domain_status = 200;  // of GET /api/v1/domains/{id} and its status
  std::string created = R"({"id":"n1","name":"web","status":"Pending"})";  // POST
  int change_status = 200;                                                 // PATCH, DELETE, POST
  std::string logs = "line 1\nline 2\n";  // GET .../logs, then silence while |follow_forever|
  bool follow_forever = false;
};

class DomainCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OXLEN_CONFIG", config_path().c_str(), 1);
    SaveConfig("server: " + server_.url() + "\ntoken: tok\n");
    Serve();
  }
  void TearDown() override { unsetenv("OXLEN_CONFIG"); }

  std::string config_path() const { return dir_.file("config.yaml"); }
  void SaveConfig(const std::string& yaml) { testing_support::WriteFile(config_path(), yaml); }

  // Runs "oxlen-console <args>" with |input| as standard input; returns the error text ("" on
  // success). Standard output is in out().
  std::string Run(const std::vector<std::string>& args, const std::string& input = "",
                  base::Writer* out = nullptr) {
    root_ = cmd::NewRoot();
    out_.clear();
    in_ = std::make_unique<base::StringReader>(input);
    root_->SetOut(out ? out : &out_);
    root_->SetErr(&err_);
    root_->SetIn(in_.get());
    base::Error err = root_->Execute(args);
    return err ? err.message() : "";
  }
  const std::string& out() const { return out_.str(); }

  // The requests made to the domain endpoints (other paths, such as the upgrade check, left out).
  std::vector<client_testing::Seen> DomainRequests() {
    std::vector<client_testing::Seen> r;
    for (auto& s : server_.seen()) {
      if (s.target.rfind("/api/v1/domains", 0) == 0) r.push_back(s);
    }
    return r;
  }

  testing_support::TempDir dir_;
  client_testing::HttpServer server_;
  Answers answers_;
  std::unique_ptr<cli::Command> root_;

 private:
  void Serve() {
    auto& s = server_.server;
    auto json = [this](const httplib::Request& req, httplib::Response& res, int status,
                       const std::string& body) {
      server_.Record(req);
      res.status = status;
      res.set_content(body, "application/json");
    };
    s.Get("/api/v1/domains", [this, json](const httplib::Request& q, httplib::Response& r) {
      json(q, r, 200, answers_.list);
    });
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
    s.Delete("/api/v1/domains/[^/]+",
             [this, json](const httplib::Request& q, httplib::Response& r) {
               json(q, r, answers_.change_status, "");
             });
    s.Get("/api/v1/domains/[^/]+/logs", [this](const httplib::Request& q, httplib::Response& r) {
      server_.Record(q);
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
        server_.Wait(std::chrono::milliseconds(20));
        return !server_.closing.load();
      });
    });
  }

  base::StringWriter out_;
  base::StringWriter err_;
  std::unique_ptr<base::StringReader> in_;
};

}  // namespace cmd_testing
