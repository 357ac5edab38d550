// A recording HTTP(S) server on loopback for tests of the client and of the commands.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// A request as the server saw it.
struct Seen {
  std::string method;
  std::string target;  // path and query as sent
  std::string body;
  httplib::Headers headers;
  int remote_port = 0;  // the client's end of the connection: one port, one connection
  bool has(const std::string& name) const { return headers.count(name) > 0; }
  std::string get(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

// cpp-httplib on 127.0.0.1 with an OS-chosen port, over TLS when given a certificate. Register
// handlers on |server| before the first request; handlers call Record. Handlers that wait must
// give up once |closing| is set.
class HttpServer {
 public:
  HttpServer();
  // Over TLS with the PEM files |cert| and |key|.
  HttpServer(const std::string& cert, const std::string& key);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void Record(const httplib::Request& r);
  std::vector<Seen> seen();
  Seen last();

  // Sleeps up to |d| in short steps, ending early when the server closes.
  void Wait(std::chrono::milliseconds d);

  // Declared before |server|, which refers to it.
 private:
  std::unique_ptr<httplib::Server> owned_;

 public:
  httplib::Server& server;
  std::atomic<bool> closing{false};

 private:
  HttpServer(std::unique_ptr<httplib::Server> s, std::string scheme);

  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

}  // namespace testing_support
