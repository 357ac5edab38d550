/*
 * Puts a Store behind HTTP: handlers check the caller, parse the input, ask the store, and send
 * its Answer as JSON or as a page. The constructor sets up the library server and registers all
 * routes, then Bind opens the socket and Run serves until Stop. Run and Stop share serving_ and
 * stopping_ under stop_mu_, which settles the race when they start at the same time. Followed log
 * streams stay inside a worker thread for as long as they last and wait on the same condition
 * variable, so Stop wakes them.
 */
#include "devconsole/server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "devconsole/device_page.h"
#include "devconsole/http_gzip.h"
#include "devconsole/log_lines.h"

namespace devconsole {
namespace {

constexpr char kJsonType[] = "application/json";
constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kHtmlType[] = "text/html; charset=utf-8";

void Send(httplib::Response& res, const Answer& a) {
  res.status = a.status;
  res.set_content(a.body.dump(), kJsonType);
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  Send(res, Answer::Fail(status, message));
}

void SendPage(httplib::Response& res, int status, const std::string& html) {
  res.status = status;
  res.set_content(html, kHtmlType);
}

// The request body as JSON, or a 400 answer and nothing.
std::optional<Json> JsonBody(const httplib::Request& req, httplib::Response& res) {
  // On failure the response is already complete, so callers just return when they get nothing.
  try {
    return Json::parse(req.body);
  } catch (const Json::exception& e) {
    SendError(res, 400, std::string("invalid JSON body: ") + e.what());
    return std::nullopt;
  }
}

std::string ErrorText(const Answer& a) { return a.body.value("error", ""); }

// People type codes as they like; codes are issued in upper case.
std::string UserCodeParam(const httplib::Request& req) {
  std::string code = req.get_param_value("code");
  // toupper() is undefined for negative values, which a plain char may hold, hence the step
  // through unsigned char.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return code;
}

// Closes the release file when the download's response is done with it.
struct OpenFile {
  explicit OpenFile(int f) : fd(f) {}
  // A copy would close the same descriptor twice; handlers share one OpenFile through a shared_ptr
  // instead.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { close(fd); }
  const int fd;
};

// |path| as a pattern that matches only itself (the server's routes are regular expressions).
std::string LiteralPattern(const std::string& path) {
  std::string out;
  for (char c : path) {
    // For example, "/dl/arm64.bin" becomes "/dl/arm64\.bin", which no longer matches
    // "/dl/arm64xbin".
    if (std::strchr(R"(\^$.|?*+()[]{})", c)) out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// The store is held by reference and must outlive the server. opts_ is declared before svr_ and so
// is filled first, which is why the choice between http and https reads opts_ and not the
// moved-from parameter.
DevServer::DevServer(Store& store, ServerOptions opts)
    : store_(store),
      opts_(std::move(opts)),
      svr_(opts_.tls_cert.empty() ? std::make_unique<httplib::Server>()
                                  : std::make_unique<httplib::SSLServer>(opts_.tls_cert.c_str(),
                                                                         opts_.tls_key.c_str())) {
  size_t threads = opts_.threads;
  // The library calls this when it starts to listen and takes ownership of the pool. A followed
  // log stream occupies one worker throughout, so the pool's size limits how many streams can run
  // beside ordinary requests.
  svr_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Idle keep-alive connections hold a worker; a short timeout lets Stop() finish quickly.
  svr_->set_keep_alive_timeout(1);
  svr_->set_keep_alive_max_count(1000);
  // Headers and body go out in separate writes; without this, Nagle's algorithm and the peer's
  // delayed ACK add about 40 ms to every answer.
  svr_->set_tcp_nodelay(true);
  // cpp-httplib would compress text by itself for clients that accept gzip, holding a followed log
  // stream back in its compressor: compression is ours, and only with --gzip.
  if (opts_.gzip) {
    AnswerGzip(*svr_);
  } else {
    TakeOverCompression(*svr_);
  }
  svr_->set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // An answer that a handler has already written, JSON or page, is left alone. Only an empty
        // error response, such as the library's own 404 for an unmatched path, gets a JSON body
        // here.
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        SendError(res, res.status,
                  res.status == 404 ? "not found"
                                    : "request failed (" + std::to_string(res.status) + ")");
        return httplib::Server::HandlerResponse::Handled;
      }));
  svr_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        // Something thrown that is not a std::exception has no text to add, so the message stays
        // "internal error".
        std::string what = "internal error";
        try {
          std::rethrow_exception(ep);
        } catch (const std::exception& e) {
          what += std::string(": ") + e.what();
        } catch (...) {
        }
        SendError(res, 500, what);
      });
  // The routes are in place before Bind() can open the socket, so no request meets a half-filled
  // table.
  AddAuthRoutes();
  AddDomainRoutes();
  AddReleaseRoutes();
}

// Stop() does not wait for Run() to return, and Run() still touches members on its way out, so the
// thread in Run() must be joined before the object is destroyed.
DevServer::~DevServer() { Stop(); }

base::Result<int> DevServer::Bind() {
  // The constructor has no way to report a bad certificate or key, so the failure surfaces here,
  // before any socket is opened.
  if (!svr_->is_valid()) {
    return base::errorf("tls: cannot use the certificate " + opts_.tls_cert + " with the key " +
                        opts_.tls_key);
  }
  // The two library calls report differently, one with a port or a negative number and one with a
  // bool; both are brought to a port, or -1 on failure.
  int port = opts_.port == 0 ? svr_->bind_to_any_port(opts_.host)
                             : (svr_->bind_to_port(opts_.host, opts_.port) ? opts_.port : -1);
  if (port <= 0) {
    return base::errorf("listen on " + opts_.host + ":" + std::to_string(opts_.port) +
                        ": cannot bind");
  }
  return port;
}

bool DevServer::Run() {
  {
    std::lock_guard lock(stop_mu_);
    // Checking stopping_ and setting serving_ under one lock leaves two outcomes: Run() sees the
    // stop and returns at once, or Stop() sees serving_ and waits for the loop. Being stopped
    // early is no failure, hence true.
    if (stopping_) return true;
    serving_ = true;
  }
  const bool served = svr_->listen_after_bind();
  std::lock_guard lock(stop_mu_);
  // Cleared also when listening failed; otherwise a Stop() waiting for the loop to begin would
  // spin without end.
  serving_ = false;
  return served;
}

void DevServer::Stop() {
  {
    std::lock_guard lock(stop_mu_);
    // Set under the lock so that a stream cannot check the flag, miss the notification and then
    // sleep its whole interval. Nothing sets it back, so a stopped server cannot run again.
    stopping_ = true;
  }
  // Wakes the followed streams, whose workers would otherwise sleep on before they could finish.
  stop_cv_.notify_all();
  // The listener ignores a stop that comes before its loop has begun and would then wait in
  // accept() for ever: wait for the loop of a Run() that got past its check of stopping_.
  for (;;) {
    {
      std::lock_guard lock(stop_mu_);
      // Run() has not begun, has returned, or failed to listen: there is no loop to stop. A Run()
      // that begins later sees stopping_.
      if (!serving_) return;
    }
    if (svr_->is_running()) break;
    std::this_thread::yield();
  }
  svr_->stop();
}

bool DevServer::WaitUnlessStopping(std::chrono::milliseconds d) {
  std::unique_lock lock(stop_mu_);
  // wait_for() returns the predicate's value, so a full sleep yields false and becomes true here.
  // The predicate also keeps a spurious wakeup from ending the wait early.
  return !stop_cv_.wait_for(lock, d, [&] { return stopping_.load(); });
}

bool DevServer::Authorize(const httplib::Request& req, httplib::Response& res, std::string* user) {
  Answer a = store_.Authenticate(req.get_header_value("Authorization"), user);
  // When this is false the error is already in the response, and the handler must return without
  // writing more.
  if (a.ok()) return true;
  Send(res, a);
  return false;
}

void DevServer::AddAuthRoutes() {
  // A content-reader handler, so that a POST without Content-Length (it has no body) is not
  // rejected for its missing length; a body that is announced is drained and ignored.
  svr_->Post("/api/auth/device", [this](const httplib::Request& req, httplib::Response& res,
                                        const httplib::ContentReader& read) {
    // Returning true keeps the library reading to the end of the body. Bytes left on a kept-alive
    // connection could be taken for the start of the next request.
    if (req.has_header("Content-Length") || req.has_header("Transfer-Encoding")) {
      read([](const char*, size_t) { return true; });
    }
    Send(res, Answer{200, store_.StartDevice()});
  });
  svr_->Post("/api/auth/token", [this](const httplib::Request& req, httplib::Response& res) {
    if (auto body = JsonBody(req, res)) Send(res, store_.PollToken(*body));
  });
  svr_->Get("/api/auth/me", [this](const httplib::Request& req, httplib::Response& res) {
    std::string user;
    if (Authorize(req, res, &user)) Send(res, Answer{200, store_.Me(user)});
  });
  svr_->Get("/device", [this](const httplib::Request& req, httplib::Response& res) {
    std::string code = UserCodeParam(req);
    // Without a code the page asks for one. A code the store rejects gets the store's status and
    // message, and a pending one gets the form to approve or deny.
    if (code.empty()) return SendPage(res, 200, DeviceCodeEntryPage());
    Answer a = store_.DeviceState(code);
    if (!a.ok()) return SendPage(res, a.status, DeviceMessagePage("Cannot sign in", ErrorText(a)));
    // A decided code gets no form, so the page does not offer the choice a second time.
    if (a.body["state"] != "pending") {
      return SendPage(
          res, 200,
          DeviceMessagePage("Already decided",
                            "This code was already " + a.body["state"].get<std::string>() + "."));
    }
    SendPage(res, 200, DeviceDecisionPage(code));
  });
  svr_->Post("/device", [this](const httplib::Request& req, httplib::Response& res) {
    std::string action = req.get_param_value("action");
    // Checked before the store is asked, so a malformed form decides nothing. From here on,
    // anything but "approve" means "deny".
    if (action != "approve" && action != "deny") {
      return SendPage(res, 400, DeviceMessagePage("Cannot sign in", "Choose Approve or Deny."));
    }
    Answer a = store_.DecideDevice(UserCodeParam(req), action == "approve",
                                   req.get_param_value("username"));
    if (!a.ok()) return SendPage(res, a.status, DeviceMessagePage("Cannot sign in", ErrorText(a)));
    SendPage(res, 200,
             action == "approve"
                 ? DeviceMessagePage("Approved", "You can return to the terminal.")
                 : DeviceMessagePage("Denied", "The terminal will not be signed in."));
  });
}

// The handlers check the token before they parse a body, so a request with a bad token and bad
// JSON gets the token's error. The user found there is passed to each store call, which leaves
// questions of ownership to the store.
void DevServer::AddDomainRoutes() {
  svr_->Get("/api/v1/domains", [this](const httplib::Request& req, httplib::Response& res) {
    std::string user;
    if (Authorize(req, res, &user)) Send(res, Answer{200, store_.ListDomains(user)});
  });
  svr_->Post("/api/v1/domains", [this](const httplib::Request& req, httplib::Response& res) {
    std::string user;
    if (!Authorize(req, res, &user)) return;
    if (auto body = JsonBody(req, res)) Send(res, store_.CreateDomain(user, *body));
  });
  // The group takes one path segment and stops at a slash, so ".../d-1/status" does not match here
  // and goes to its own route. matches[1] is the id.
  svr_->Get(R"(/api/v1/domains/([^/]+))",
            [this](const httplib::Request& req, httplib::Response& res) {
              std::string user;
              if (Authorize(req, res, &user)) Send(res, store_.GetDomain(user, req.matches[1]));
            });
  svr_->Patch(R"(/api/v1/domains/([^/]+))",
              [this](const httplib::Request& req, httplib::Response& res) {
                std::string user;
                if (!Authorize(req, res, &user)) return;
                if (auto body = JsonBody(req, res))
                  Send(res, store_.PatchDomain(user, req.matches[1], *body));
              });
  svr_->Delete(R"(/api/v1/domains/([^/]+))",
               [this](const httplib::Request& req, httplib::Response& res) {
                 std::string user;
                 if (Authorize(req, res, &user))
                   Send(res, store_.DeleteDomain(user, req.matches[1]));
               });
  svr_->Get(R"(/api/v1/domains/([^/]+)/status)",
            [this](const httplib::Request& req, httplib::Response& res) {
              std::string user;
              if (Authorize(req, res, &user))
                Send(res, store_.GetDomainStatus(user, req.matches[1]));
            });
  svr_->Get(R"(/api/v1/domains/([^/]+)/logs)",
            [this](const httplib::Request& req, httplib::Response& res) { ServeLogs(req, res); });
}

// Checks run in order, token, then domain, then query, and the first failure is the answer. They
// all come before the stream starts, because after that the status can no longer change.
void DevServer::ServeLogs(const httplib::Request& req, httplib::Response& res) {
  std::string user;
  if (!Authorize(req, res, &user)) return;
  LogSource src;
  if (Answer a = store_.FindLogSource(user, req.matches[1], &src); !a.ok()) return Send(res, a);
  LogQuery q;
  if (auto problem = ParseLogQuery(req.params, &q)) return SendError(res, 400, *problem);
  // HistoryLines sets this to the number of the line that follows the history, and the stream
  // below counts on from it.
  int64_t next = 0;
  std::string history = HistoryLines(src, q, base::SystemClock().Now(), &next);
  // The previous instance is dead: there is nothing more to follow.
  if (!q.follow || q.previous) return res.set_content(history, kTextType);
  // Compressed, each piece is flushed whole so that the client shows it at once.
  std::shared_ptr<GzipStream> gzip;
  if (opts_.gzip && AcceptsGzip(req)) {
    gzip = std::make_shared<GzipStream>();
    res.set_header("Content-Encoding", "gzip");
  }
  // The provider runs after this function has returned, so it captures copies and not references;
  // the compressor is shared because the library stores the provider as a copyable function. One
  // call writes the whole stream, so the history goes out once.
  res.set_chunked_content_provider(
      kTextType, [this, src, q, next, history, gzip](size_t, httplib::DataSink& sink) mutable {
        auto send = [&](const std::string& text) {
          const std::string bytes = gzip ? gzip->Piece(text) : text;
          return sink.write(bytes.data(), bytes.size());
        };
        // An empty history is skipped: a chunk of length zero would mark the end of a chunked
        // body.
        if (!history.empty() && !send(history)) return false;
        // The loop ends normally only on Stop(). The stream is then closed properly, with the
        // compressor's tail and the final chunk, while the early returns of false drop the
        // connection without them.
        while (WaitUnlessStopping(opts_.log_interval)) {
          std::string line = LogLine(src, q.container, next++, base::SystemClock().Now());
          // A failed write means the client went away: end this stream.
          if (!sink.is_writable() || !send(line)) return false;
        }
        if (gzip) {
          const std::string end = gzip->Finish();
          if (!sink.write(end.data(), end.size())) return false;
        }
        sink.done();
        return true;
      });
}

void DevServer::AddReleaseRoutes() {
  svr_->Get("/api/v1/cli/latest", [this](const httplib::Request&, httplib::Response& res) {
    if (!opts_.release) return SendError(res, 404, "no release configured");
    Send(res, Answer{200, opts_.release->manifest});
  });
  // With no release the known download path still gets a route, so that the answer names the
  // reason and not just "not found".
  if (!opts_.release) {
    svr_->Get(kReleaseDownloadPath, [](const httplib::Request&, httplib::Response& res) {
      SendError(res, 404, "no release configured");
    });
    return;
  }
  for (const auto& [path, file] : opts_.release->files) {
    // The handler keeps its own copy of the file name, fixed at registration. Nothing in a request
    // goes into the name of the file that is opened.
    svr_->Get(LiteralPattern(path),
              [this, file](const httplib::Request& req, httplib::Response& res) {
                ServeDownload(req, file, res);
              });
  }
}

void DevServer::ServeDownload(const httplib::Request& req, const std::string& file_path,
                              httplib::Response& res) {
  // Opened anew for each request, so a file removed since startup answers 500 while the rest of
  // the server carries on.
  int fd = open(file_path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    if (fd >= 0) close(fd);
    return SendError(res, 500, "release file unreadable");
  }
  // The descriptor must outlive this function, since the body is read later. It closes when the
  // library drops the provider, whether the download finished or the client left.
  auto file = std::make_shared<OpenFile>(fd);
  // Streamed in chunks straight from the file, so the binary is never held in memory whole.
  if (opts_.gzip && AcceptsGzip(req)) {
    auto gzip = std::make_shared<GzipStream>();
    res.set_header("Content-Encoding", "gzip");
    // The compressed length is not known in advance, so the body is chunked. The provider keeps
    // its own offset into the file, because the amount written does not tell how much input was
    // used.
    res.set_chunked_content_provider(
        "application/octet-stream",
        [file, gzip, offset = off_t{0}](size_t, httplib::DataSink& sink) mutable {
          std::vector<char> buf(1 << 16);
          ssize_t n = pread(file->fd, buf.data(), buf.size(), offset);
          if (n < 0) return false;
          offset += n;
          // At the end of the file pread() returns 0; that call writes what the compressor still
          // holds and then ends the body.
          const std::string bytes =
              n > 0 ? gzip->Piece(std::string_view(buf.data(), static_cast<size_t>(n)))
                    : gzip->Finish();
          if (!sink.write(bytes.data(), bytes.size())) return false;
          if (n == 0) sink.done();
          return true;
        });
    return;
  }
  // Here the length is announced, and the library calls back with a new offset until it is
  // reached. A file of 200000 bytes takes at least four calls: three of 65536 bytes and one of
  // 3392.
  res.set_content_provider(static_cast<size_t>(st.st_size), "application/octet-stream",
                           [file](size_t offset, size_t length, httplib::DataSink& sink) {
                             std::vector<char> buf(std::min<size_t>(length, 1 << 16));
                             ssize_t n = pread(file->fd, buf.data(), buf.size(),
                                               static_cast<off_t>(offset));
                             // A read of 0 means the file is now shorter than announced. Failing
                             // ends the response, where success without progress would only bring
                             // the same call again.
                             return n > 0 && sink.write(buf.data(), static_cast<size_t>(n));
                           });
}

}  // namespace devconsole
