// The zlib entry points the gzip decoder calls, resolved at run time from libz.so.1. By the time
// an answer arrives libcurl, which depends on it, has mapped it already: decoding costs start-up
// nothing, and the program carries no copy of zlib of its own.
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

// Loads libz.so.1 on the first call; every later call returns the same table or the same error
// ("load zlib: ..."). Thread-safe.
base::Result<const ZlibApi*> LoadZlib();

}  // namespace client
