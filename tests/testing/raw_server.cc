/*
 * Serves loopback connections one at a time on a background thread, which records each request
 * head before it sends the canned reply. The constructor binds and listens before starting the
 * thread, so the port is known and clients can connect once it returns. The destructor wakes the
 * thread through a pipe and joins it before closing descriptors.
 */
#include "testing/raw_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/io.h"

namespace testing_support {

RawServer::RawServer(std::string reply, std::string host, Ending ending)
    : reply_(std::move(reply)), host_(std::move(host)), ending_(ending) {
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
  // The port in |addr| was left zero, so bind let the system choose one; this reads it back.
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (pipe(stop_) != 0) stop_[0] = stop_[1] = -1;
  thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  char b = 1;
  if (write(stop_[1], &b, 1) != 1) {
  }
  thread_.join();
  // Serve fills open_ without a lock, so it may be walked only after the join.
  for (int fd : open_) close(fd);
  close(listen_fd_);
  close(stop_[0]);
  close(stop_[1]);
}

std::string RawServer::url() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

std::vector<std::string> RawServer::heads() {
  std::lock_guard<std::mutex> lock(mu_);
  return heads_;
}

void RawServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++accepted_;
    // Such a connection counts in accepted() but adds nothing to heads(), as its request is not
    // read.
    if (reply_.empty()) {
      open_.push_back(fd);
      continue;
    }
    std::string head;
    char buf[4096];
    // The blank line may arrive split over two reads, so the whole head is searched again each
    // time. A client that closes early leaves a partial head, which is recorded too.
    while (head.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<size_t>(n));
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      heads_.push_back(head);
    }
    // A client that hangs up early is no failure of the server.
    (void)base::WriteAll(fd, reply_, "reply");
    if (ending_ == kHoldOpen) {
      open_.push_back(fd);
    } else {
      close(fd);
    }
  }
}

int ClosedPort() {
  RawServer gone("x");
  // The number is taken before the destructor closes the listening socket.
  return gone.port();
}

}  // namespace testing_support
