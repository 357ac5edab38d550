/*
 * Moves the choice to compress from the HTTP library to this code. A pre-routing hook renames the
 * client's Accept-Encoding header, AcceptsGzip reads the renamed copy, and the post-routing hook
 * of AnswerGzip swaps a finished body for its gzip form. Gzip is built on GzipStream, which wraps
 * one zlib stream: Piece calls first, then one Finish.
 */
#include "devconsole/http_gzip.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

namespace devconsole {

void TakeOverCompression(httplib::Server& server) {
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    // The request is the server's own object, handed to this handler as const only.
    auto& headers = const_cast<httplib::Request&>(req).headers;
    auto it = headers.find("Accept-Encoding");
    if (it != headers.end()) {
      // The value is copied before the erase, which invalidates the iterator.
      headers.emplace(kAcceptEncodingKept, it->second);
      headers.erase(it);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
}

void AnswerGzip(httplib::Server& server) {
  TakeOverCompression(server);
  // Runs once the body and its Content-Length are final, before anything is written.
  server.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (res.body.empty() || !AcceptsGzip(req) || res.has_header("Content-Encoding")) return;
    res.body = Gzip(res.body);
    // set_header adds a header without replacing an old one, so the former length must go first.
    res.headers.erase("Content-Length");
    res.set_header("Content-Length", std::to_string(res.body.size()));
    res.set_header("Content-Encoding", "gzip");
  });
}

bool AcceptsGzip(const httplib::Request& req) {
  std::string value = req.get_header_value(kAcceptEncodingKept);
  std::transform(value.begin(), value.end(), value.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return value.find("gzip") != std::string::npos;
}

struct GzipStream::State {
  // Zeroed allocator fields make zlib use its default ones.
  z_stream zs{};
};

GzipStream::GzipStream() : state_(std::make_unique<State>()) {
  // 16 + the largest window: a gzip wrapper.
  deflateInit2(&state_->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8,
               Z_DEFAULT_STRATEGY);
}

GzipStream::~GzipStream() { deflateEnd(&state_->zs); }

std::string GzipStream::Run(std::string_view data, int flush) {
  z_stream& zs = state_->zs;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buf[16384];
  // A full buffer may mean that more output is waiting, so deflate runs until it leaves room:
  // 40000 compressed bytes take rounds of 16384, 16384 and 7232.
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    deflate(&zs, flush);
    out.append(buf, sizeof buf - zs.avail_out);
  } while (zs.avail_out == 0);
  return out;
}

std::string GzipStream::Piece(std::string_view data) { return Run(data, Z_SYNC_FLUSH); }

std::string GzipStream::Finish() { return Run("", Z_FINISH); }

std::string Gzip(std::string_view data) {
  GzipStream s;
  std::string out = s.Piece(data);
  return out + s.Finish();
}

}  // namespace devconsole
