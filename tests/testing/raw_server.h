// A raw TCP server on loopback that sends canned bytes, or nothing at all.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// Accepts connections on |host| (a loopback address, 127.0.0.1 unless given), reads each request
// head and answers with |reply| as raw bytes, then closes, or with kHoldOpen keeps the connection
// open until the server is destroyed. An empty |reply| means never answer: the connection stays
// open. Also serves as a recording proxy.
class RawServer {
 public:
  enum Ending { kClose, kHoldOpen };

  explicit RawServer(std::string reply, std::string host = "127.0.0.1", Ending ending = kClose);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  std::string url() const;
  int port() const { return port_; }
  int accepted() const { return accepted_; }
  // The request heads read so far (request line and header lines).
  std::vector<std::string> heads();

 private:
  void Serve();

  std::string reply_;
  std::string host_;
  Ending ending_;
  int listen_fd_ = -1;
  int port_ = 0;
  int stop_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::vector<int> open_;
  std::mutex mu_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: one a server has just let go of.
int ClosedPort();

}  // namespace testing_support
