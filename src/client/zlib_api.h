// The zlib entry points the gzip decoder calls. The normal build resolves them at run time from
// libz.so.1: by the time an answer arrives libcurl, which depends on it, has mapped it already, so
// decoding costs start-up nothing and the program carries no copy of zlib of its own. The static
// release build (OXLEN_STATIC_CURL) links zlib in with libcurl and takes their addresses.
#pragma once

#include <zlib.h>

#include "base/result.h"

namespace client {

// Function pointers into libz.so.1, all present once LoadZlib succeeded.
struct ZlibApi {
  decltype(&inflateInit2_) z_inflate_init2;
  decltype(&inflate) z_inflate;
  decltype(&inflateReset) z_inflate_reset;
  decltype(&inflateEnd) z_inflate_end;
};

// Loads libz.so.1 (linked-in zlib in the release build) on the first call; every later call returns
// the same table or the same error
// ("load zlib: ..."). Thread-safe.
base::Result<const ZlibApi*> LoadZlib();

}  // namespace client
