#include "testing/http_server.h"

#include "client/http.h"
#include "devconsole/http_gzip.h"

namespace testing_support {

HttpServer::HttpServer() : HttpServer(std::make_unique<httplib::Server>(), "http") {}

HttpServer::HttpServer(const std::string& cert, const std::string& key)
    : HttpServer(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https") {}

HttpServer::HttpServer(std::unique_ptr<httplib::Server> s, std::string scheme)
    : owned_(std::move(s)), server(*owned_), scheme_(std::move(scheme)) {
  // Each write goes out at once, as real servers send their answers: no Nagle's delay.
  server.set_tcp_nodelay(true);
  // Answers are compressed where a test does it, never behind its back.
  devconsole::TakeOverCompression(server);
  port_ = server.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  // stop() is ignored until the accept loop runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpServer::~HttpServer() {
  closing = true;
  // The server waits for a connection kept for reuse until it idles out; close this thread's.
  client::CloseIdleConnections();
  server.stop();
  thread_.join();
}

void HttpServer::Record(const httplib::Request& r) {
  Seen seen{r.method, r.target, r.body, r.headers, r.remote_port};
  // The header as the client sent it.
  if (auto it = seen.headers.find(devconsole::kAcceptEncodingKept); it != seen.headers.end()) {
    seen.headers.emplace("Accept-Encoding", it->second);
    seen.headers.erase(it);
  }
  std::lock_guard<std::mutex> lock(mu_);
  seen_.push_back(std::move(seen));
}

std::vector<Seen> HttpServer::seen() {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_;
}

Seen HttpServer::last() {
  std::lock_guard<std::mutex> lock(mu_);
  return seen_.empty() ? Seen{} : seen_.back();
}

void HttpServer::Wait(std::chrono::milliseconds d) {
  auto until = std::chrono::steady_clock::now() + d;
  while (!closing && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace testing_support
