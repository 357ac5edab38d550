#include "client/curl_api.h"

#include <string>

#ifdef OXLEN_STATIC_CURL
#include <openssl/crypto.h>
#else
#include <dlfcn.h>
#endif

namespace client {
namespace {

// 7.86: the oldest libcurl whose proxy exceptions know address ranges.
constexpr unsigned kOldestCurl = 0x075600;

#ifdef OXLEN_STATIC_CURL
static_assert(LIBCURL_VERSION_NUM >= kOldestCurl, "the release build needs libcurl 7.86 or newer");

base::Result<const CurlApi*> Load() {
  // The linked-in OpenSSL is this program's own: the host's openssl.cnf is written for the
  // host's OpenSSL (a provider it activates can crash ours), so it is never read.
  OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
  static const CurlApi api = {
#define OXLEN_CURL_ADDRESS(name) &curl_##name,
      OXLEN_CURL_FUNCTIONS(OXLEN_CURL_ADDRESS)
#undef OXLEN_CURL_ADDRESS
  };
  if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    return base::errorf("load libcurl: global initialisation failed");
  }
  return &api;
}
#else
// Resolves every entry of |api| from |lib|; names the first missing symbol on failure.
base::Error Resolve(void* lib, CurlApi* api) {
  struct Entry {
    const char* name;
    void** slot;
  };
  const Entry entries[] = {
#define OXLEN_CURL_ENTRY(name) {"curl_" #name, reinterpret_cast<void**>(&api->name)},
      OXLEN_CURL_FUNCTIONS(OXLEN_CURL_ENTRY)
#undef OXLEN_CURL_ENTRY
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
  if (info == nullptr || info->version_num < kOldestCurl) {
    return base::errorf(std::string("load libcurl: version ") + (info ? info->version : "?") +
                        " is too old (7.86 or newer is needed)");
  }
  return static_cast<const CurlApi*>(&api);
}
#endif

}  // namespace

base::Result<const CurlApi*> LoadCurl() {
  static const base::Result<const CurlApi*> loaded = Load();
  return loaded;
}

}  // namespace client
