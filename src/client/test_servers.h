// Loopback servers for the transport and client tests: a recording cpp-httplib server and a raw
// TCP server that sends a canned reply (or nothing at all).
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/http.h"
#include "testing/vectors.h"

namespace client_testing {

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
  HttpServer() : HttpServer(std::make_unique<httplib::Server>(), "http") {}
  // Over TLS with the PEM files |cert| and |key|.
  HttpServer(const std::string& cert, const std::string& key)
      : HttpServer(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()), "https") {}
  ~HttpServer() {
    closing = true;
    // The server waits for a connection kept for reuse until it idles out; close this thread's.
    client::CloseIdleConnections();
    server.stop();
    thread_.join();
  }
  std::string url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  int port() const { return port_; }

  void Record(const httplib::Request& r) {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.push_back(Seen{r.method, r.target, r.body, r.headers, r.remote_port});
  }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }
  Seen last() {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }

  // Sleeps up to |d| in short steps, ending early when the server closes.
  void Wait(std::chrono::milliseconds d) {
    auto until = std::chrono::steady_clock::now() + d;
    while (!closing && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // Declared before |server|, which refers to it.
 private:
  std::unique_ptr<httplib::Server> owned_;

 public:
  httplib::Server& server;
  std::atomic<bool> closing{false};

 private:
  HttpServer(std::unique_ptr<httplib::Server> s, std::string scheme)
      : owned_(std::move(s)), server(*owned_), scheme_(std::move(scheme)) {
    port_ = server.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server.listen_after_bind(); });
    // stop() is ignored until the accept loop runs.
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<Seen> seen_;
};

// A throwaway certificate authority in a temporary directory, and a server certificate it signed
// for 127.0.0.1, made with the openssl command. ok() is false when they could not be made.
class TestCA {
 public:
  TestCA() {
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    const std::string cmd =
        "cd " + dir_.path() + " && openssl req -x509" + key +
        " -days 2 -subj /CN=oxlen-test-ca -keyout ca.key -out ca.pem" + " && openssl req -x509" +
        key + " -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1" +
        " -CA ca.pem -CAkey ca.key -keyout key.pem -out cert.pem" + " >/dev/null 2>&1";
    ok_ = std::system(cmd.c_str()) == 0;
  }
  bool ok() const { return ok_; }
  std::string ca_file() const { return dir_.file("ca.pem"); }
  std::string cert() const { return dir_.file("cert.pem"); }
  std::string key() const { return dir_.file("key.pem"); }
  // A new directory holding the authority under its hashed name, as SSL_CERT_DIR expects.
  std::string HashedDir() const {
    const std::string dir = dir_.file("hashed");
    const std::string cmd = "mkdir -p " + dir + " && cp " + ca_file() + " " + dir +
                            " && openssl rehash " + dir + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? dir : "";
  }

 private:
  testing_support::TempDir dir_;
  bool ok_ = false;
};

// Accepts connections on |host| (a loopback address, 127.0.0.1 unless given), reads each request
// head and answers with |reply| as raw bytes, then closes. An empty |reply| means never answer:
// the connection stays open until the server is destroyed. Also serves as a recording proxy.
class RawServer {
 public:
  explicit RawServer(std::string reply, std::string host = "127.0.0.1")
      : reply_(std::move(reply)), host_(std::move(host)) {
    const bool v6 = host_.find(':') != std::string::npos;
    listen_fd_ = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage addr{};
    socklen_t len;
    if (v6) {
      auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
      a->sin6_family = AF_INET6;
      inet_pton(AF_INET6, host_.c_str(), &a->sin6_addr);
      len = sizeof *a;
    } else {
      auto* a = reinterpret_cast<sockaddr_in*>(&addr);
      a->sin_family = AF_INET;
      inet_pton(AF_INET, host_.c_str(), &a->sin_addr);
      len = sizeof *a;
    }
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), len);
    listen(listen_fd_, 16);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    char b = 1;
    if (write(stop_[1], &b, 1) != 1) {
    }
    thread_.join();
    for (int fd : open_) close(fd);
    close(listen_fd_);
    close(stop_[0]);
    close(stop_[1]);
  }
  std::string url() const {
    const bool v6 = host_.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
  }
  int port() const { return port_; }
  int accepted() const { return accepted_; }
  // The request heads read so far (request line and header lines).
  std::vector<std::string> heads() {
    std::lock_guard<std::mutex> lock(mu_);
    return heads_;
  }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++accepted_;
      if (reply_.empty()) {
        open_.push_back(fd);
        continue;
      }
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard<std::mutex> lock(mu_);
        heads_.push_back(head);
      }
      size_t off = 0;
      while (off < reply_.size()) {
        ssize_t n = write(fd, reply_.data() + off, reply_.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
      close(fd);
    }
  }

  std::string reply_;
  std::string host_;
  int listen_fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::vector<int> open_;
  std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

}  // namespace client_testing
