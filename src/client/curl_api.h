// The libcurl entry points the transport calls, resolved at run time: commands that make no
// request never map libcurl and the many shared objects it depends on.
#pragma once

#include <curl/curl.h>

#include "base/result.h"

namespace client {

// Function pointers into libcurl.so.4, all present once LoadCurl succeeded.
struct CurlApi {
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_pause) easy_pause;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_poll) multi_poll;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_strerror) multi_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_free) free;
  decltype(&curl_version_info) version_info;
};

// Loads libcurl.so.4 and runs curl_global_init on the first call; every later call returns the
// same table or the same error ("load libcurl: ..."; also for a libcurl older than 7.86, whose
// proxy exceptions know no address ranges). Thread-safe.
base::Result<const CurlApi*> LoadCurl();

}  // namespace client
