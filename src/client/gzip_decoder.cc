#include "client/gzip_decoder.h"

#include <algorithm>
#include <climits>
#include <string>

#include "client/zlib_api.h"

namespace client {

struct GzipDecoder::State {
  z_stream zs{};
  const ZlibApi* zlib = nullptr;  // set once the stream is initialised
  bool started = false;           // some input came
  bool member_ended = false;      // the last member is complete
  base::Error err;
};

GzipDecoder::GzipDecoder() : state_(std::make_unique<State>()) {}

GzipDecoder::~GzipDecoder() {
  if (state_->zlib != nullptr) state_->zlib->z_inflate_end(&state_->zs);
}

bool GzipDecoder::Complete() const { return !state_->started || state_->member_ended; }

base::Result<size_t> GzipDecoder::Decode(std::string_view* in, char* out, size_t n) {
  State& s = *state_;
  if (s.err) return s.err;
  z_stream& zs = s.zs;
  if (s.zlib == nullptr) {
    auto zlib = LoadZlib();
    if (!zlib.ok()) return s.err = zlib.error();
    // 16 + the largest window: a gzip wrapper only, as Content-Encoding: gzip means.
    if ((*zlib)->z_inflate_init2(&zs, 16 + MAX_WBITS, ZLIB_VERSION, sizeof(z_stream)) != Z_OK) {
      return s.err = base::errorf("out of memory");
    }
    s.zlib = *zlib;
  }
  // zlib counts in unsigned int: a larger buffer is filled in several calls.
  const auto clamp = [](size_t v) { return static_cast<uInt>(std::min<size_t>(v, UINT_MAX)); };
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in->data()));
  zs.avail_in = clamp(in->size());
  zs.next_out = reinterpret_cast<Bytef*>(out);
  zs.avail_out = clamp(n);
  const uInt room = zs.avail_out;
  const uInt given = zs.avail_in;
  if (given > 0) s.started = true;
  while (zs.avail_out > 0) {
    if (s.member_ended) {
      if (zs.avail_in == 0) break;
      s.zlib->z_inflate_reset(&zs);  // another member follows
      s.member_ended = false;
    }
    if (zs.avail_in == 0 && !pending_) break;
    const int rc = s.zlib->z_inflate(&zs, Z_NO_FLUSH);
    pending_ = false;
    if (rc == Z_STREAM_END) {
      s.member_ended = true;
    } else if (rc == Z_BUF_ERROR) {
      break;  // nothing more without more input
    } else if (rc != Z_OK) {
      s.err = base::errorf(rc == Z_MEM_ERROR
                               ? std::string("out of memory")
                               : "gzip: " + std::string(zs.msg ? zs.msg : "corrupt data"));
      if (zs.avail_out == room) return s.err;
      break;  // what decoded before the fault is handed out first
    }
  }
  pending_ = (zs.avail_out == 0 && !s.member_ended) || s.err;
  in->remove_prefix(given - zs.avail_in);
  return static_cast<size_t>(room - zs.avail_out);
}

}  // namespace client
