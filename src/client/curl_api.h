// The libcurl entry points the transport calls. The normal build resolves them at run time, so
// that commands that make no request never map libcurl and the many shared objects it depends
// on; the static release build (OXLEN_STATIC_CURL) links libcurl in and takes their addresses.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace client {

// The functions of the table, each named without its "curl_" prefix.
// clang-format off
#define OXLEN_CURL_FUNCTIONS(X)                                                            \
  X(easy_init) X(easy_cleanup) X(easy_setopt) X(easy_getinfo) X(easy_pause)                \
  X(easy_strerror) X(multi_init) X(multi_cleanup) X(multi_add_handle)                      \
  X(multi_remove_handle) X(multi_perform) X(multi_poll) X(multi_info_read)                 \
  X(multi_strerror) X(slist_append) X(slist_free_all) X(url) X(url_set) X(url_get)         \
  X(url_cleanup) X(free) X(version_info)
// clang-format on

// Function pointers into libcurl, all present once LoadCurl succeeded.
struct CurlApi {
#define OXLEN_CURL_FIELD(name) decltype(&curl_##name) name;
  OXLEN_CURL_FUNCTIONS(OXLEN_CURL_FIELD)
#undef OXLEN_CURL_FIELD
};

// Loads libcurl.so.4 (linked-in libcurl in the release build) and runs curl_global_init on the
// first call; every later call returns the same table or the same error ("load libcurl: ...";
// also for a libcurl older than 7.86, whose proxy exceptions know no address ranges).
// Thread-safe.
base::Result<const CurlApi*> LoadCurl();

}  // namespace client
