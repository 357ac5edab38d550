#include "client/curl_api.h"

#include <dlfcn.h>

#include <string>

namespace client {
namespace {

// Resolves every entry of |api| from |lib|; names the first missing symbol on failure.
base::Error Resolve(void* lib, CurlApi* api) {
  struct Entry {
    const char* name;
    void** slot;
  };
  const Entry entries[] = {
      {"curl_easy_init", reinterpret_cast<void**>(&api->easy_init)},
      {"curl_easy_cleanup", reinterpret_cast<void**>(&api->easy_cleanup)},
      {"curl_easy_setopt", reinterpret_cast<void**>(&api->easy_setopt)},
      {"curl_easy_getinfo", reinterpret_cast<void**>(&api->easy_getinfo)},
      {"curl_easy_pause", reinterpret_cast<void**>(&api->easy_pause)},
      {"curl_easy_strerror", reinterpret_cast<void**>(&api->easy_strerror)},
      {"curl_multi_init", reinterpret_cast<void**>(&api->multi_init)},
      {"curl_multi_cleanup", reinterpret_cast<void**>(&api->multi_cleanup)},
      {"curl_multi_add_handle", reinterpret_cast<void**>(&api->multi_add_handle)},
      {"curl_multi_remove_handle", reinterpret_cast<void**>(&api->multi_remove_handle)},
      {"curl_multi_perform", reinterpret_cast<void**>(&api->multi_perform)},
      {"curl_multi_poll", reinterpret_cast<void**>(&api->multi_poll)},
      {"curl_multi_info_read", reinterpret_cast<void**>(&api->multi_info_read)},
      {"curl_multi_strerror", reinterpret_cast<void**>(&api->multi_strerror)},
      {"curl_slist_append", reinterpret_cast<void**>(&api->slist_append)},
      {"curl_slist_free_all", reinterpret_cast<void**>(&api->slist_free_all)},
      {"curl_url", reinterpret_cast<void**>(&api->url)},
      {"curl_url_set", reinterpret_cast<void**>(&api->url_set)},
      {"curl_url_get", reinterpret_cast<void**>(&api->url_get)},
      {"curl_url_cleanup", reinterpret_cast<void**>(&api->url_cleanup)},
      {"curl_free", reinterpret_cast<void**>(&api->free)},
      {"curl_version_info", reinterpret_cast<void**>(&api->version_info)},
  };
  for (const Entry& e : entries) {
    *e.slot = dlsym(lib, e.name);
    if (*e.slot == nullptr) {
      return base::errorf(std::string("load libcurl: missing function ") + e.name +
                          " (libcurl 7.86 or newer is needed)");
    }
  }
  return base::Error();
}

base::Result<const CurlApi*> Load() {
  static CurlApi api;
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return base::errorf(std::string("load libcurl: ") + (why ? why : "libcurl.so.4 not found"));
  }
  // The library stays mapped for the rest of the process: handles may outlive any one request.
  if (base::Error e = Resolve(lib, &api)) return e;
  auto global_init = reinterpret_cast<decltype(&curl_global_init)>(dlsym(lib, "curl_global_init"));
  if (global_init == nullptr || global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return base::errorf("load libcurl: global initialisation failed");
  }
  const curl_version_info_data* info = api.version_info(CURLVERSION_NOW);
  if (info == nullptr || info->version_num < 0x075600) {
    return base::errorf(std::string("load libcurl: version ") + (info ? info->version : "?") +
                        " is too old (7.86 or newer is needed)");
  }
  return static_cast<const CurlApi*>(&api);
}

}  // namespace

base::Result<const CurlApi*> LoadCurl() {
  static const base::Result<const CurlApi*> loaded = Load();
  return loaded;
}

}  // namespace client
