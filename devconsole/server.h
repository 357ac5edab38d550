// The stand-in console's HTTP API, browser sign-in page, log streams and release download.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "devconsole/release.h"
#include "devconsole/store.h"

namespace devconsole {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 8480;                              // 0: any free port
  std::chrono::milliseconds log_interval{500};  // between lines of a followed log stream
  std::optional<PublishedRelease> release;      // none: the release endpoints answer 404
  std::string tls_cert, tls_key;                // PEM files; both set: the server speaks https
  size_t threads = 64;                          // each followed log stream holds one while it lasts
  bool gzip = false;  // answers gzip to clients that accept it; else never compressed
};

// Serves a Store over HTTP. Bind, then Run on one thread; Stop from any other.
class DevServer {
 public:
  DevServer(Store& store, ServerOptions opts);
  ~DevServer();
  DevServer(const DevServer&) = delete;
  DevServer& operator=(const DevServer&) = delete;

  // Opens the listening socket. Returns the port, the one the system chose when asked for 0,
  // or "listen on HOST:PORT: cannot bind" ("tls: ..." when the certificate or key is unusable).
  base::Result<int> Bind();
  // Serves until Stop(). Returns false when serving failed.
  bool Run();
  // Makes Run() return, also when Run() has not begun yet (it then returns at once): closes the
  // listener and ends followed log streams. Idempotent.
  void Stop();

 private:
  void AddAuthRoutes();
  void AddDomainRoutes();
  void AddReleaseRoutes();
  void ServeLogs(const httplib::Request& req, httplib::Response& res);
  void ServeDownload(const httplib::Request& req, const std::string& file, httplib::Response& res);
  // Fills |user| from the bearer token, or answers 401 and returns false.
  bool Authorize(const httplib::Request& req, httplib::Response& res, std::string* user);
  // Sleeps |d| or until Stop(); false when stopping.
  bool WaitUnlessStopping(std::chrono::milliseconds d);

  Store& store_;
  ServerOptions opts_;
  std::unique_ptr<httplib::Server> svr_;  // an httplib::SSLServer over https
  std::atomic<bool> stopping_{false};
  bool serving_ = false;  // Run() is in its loop or about to enter it; guarded by stop_mu_
  std::mutex stop_mu_;
  std::condition_variable stop_cv_;
};

}  // namespace devconsole
