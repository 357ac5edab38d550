// Gzip answers of our cpp-httplib servers (the stand-in console, the test and benchmark servers).
// cpp-httplib compresses text and JSON answers by itself whenever a client accepts gzip, and never
// flushes a compressed stream, so a followed log stream would stall: our servers take that over
// and compress only where they choose to, each piece of a stream flushed whole.
#pragma once

#include <httplib.h>

#include <memory>
#include <string>
#include <string_view>

namespace devconsole {

// Takes the Accept-Encoding header out of every request before routing, so that |server| never
// compresses by itself; AcceptsGzip still tells what the client asked for. Call before serving.
void TakeOverCompression(httplib::Server& server);

// True when the client of |req| accepts gzip (on a server set up by TakeOverCompression).
bool AcceptsGzip(const httplib::Request& req);

// Takes over compression (TakeOverCompression) and answers whole bodies gzip-compressed to the
// clients that accept gzip. Streamed bodies are left to their handlers (GzipStream).
void AnswerGzip(httplib::Server& server);

// The header under which TakeOverCompression keeps the client's Accept-Encoding.
inline constexpr char kAcceptEncodingKept[] = "X-Accept-Encoding-Kept";

// |data| as one gzip member.
std::string Gzip(std::string_view data);

// A gzip member written piece by piece, each piece flushed whole (a sync flush), so that a client
// can decode it before the next one is written, as a server compressing a stream must do.
class GzipStream {
 public:
  GzipStream();
  ~GzipStream();
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

  // The compressed bytes that carry |data| (the member's header too, the first time).
  std::string Piece(std::string_view data);
  // The end of the member (its trailer).
  std::string Finish();

 private:
  std::string Run(std::string_view data, int flush);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace devconsole
