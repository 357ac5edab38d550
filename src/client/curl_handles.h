// Owners of the libcurl objects the transport makes. Each frees its object, when dropped, with the
// matching function of the table that LoadCurl filled at run time.
#pragma once

#include <memory>

#include "client/curl_api.h"

namespace client {

// Frees a libcurl object with the table's function |Free|, a member of CurlApi. |api| must
// outlive the owner (LoadCurl's table lives as long as the process).
template <auto Free>
struct CurlFree {
  const CurlApi* api = nullptr;
  template <typename T>
  void operator()(T* object) const {
    (api->*Free)(object);
  }
};

// An easy handle, freed with curl_easy_cleanup.
using CurlEasy = std::unique_ptr<CURL, CurlFree<&CurlApi::easy_cleanup>>;
// A multi handle, freed with curl_multi_cleanup.
using CurlMultiHandle = std::unique_ptr<CURLM, CurlFree<&CurlApi::multi_cleanup>>;
// A list of strings (request header lines), freed with curl_slist_free_all.
using CurlList = std::unique_ptr<curl_slist, CurlFree<&CurlApi::slist_free_all>>;
// A URL handle, freed with curl_url_cleanup.
using CurlUrl = std::unique_ptr<CURLU, CurlFree<&CurlApi::url_cleanup>>;
// A string that libcurl made (curl_url_get's parts), freed with curl_free.
using CurlText = std::unique_ptr<char, CurlFree<&CurlApi::free>>;

// A new URL handle (curl_url), null when libcurl has no memory for one.
inline CurlUrl NewCurlUrl(const CurlApi& api) { return CurlUrl(api.url(), {&api}); }

// curl_url_get of |part| with |flags|: returns libcurl's answer and puts the text it made, if
// any, in |*text|.
inline CURLUcode GetUrlPart(const CurlApi& api, CURLU* url, CURLUPart part, unsigned flags,
                            CurlText* text) {
  char* got = nullptr;
  const CURLUcode rc = api.url_get(url, part, &got, flags);
  *text = CurlText(got, {&api});
  return rc;
}

}  // namespace client
