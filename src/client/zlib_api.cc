#include "client/zlib_api.h"

#include <string>

#ifndef OXLEN_STATIC_CURL
#include <dlfcn.h>
#endif

namespace client {
namespace {

#ifdef OXLEN_STATIC_CURL
// The release build links zlib in, as the libcurl it links needs it too.
base::Result<const ZlibApi*> Load() {
  static const ZlibApi api = {&inflateInit2_, &inflate, &inflateReset, &inflateEnd};
  return &api;
}
#else
base::Result<const ZlibApi*> Load() {
  static ZlibApi api;
  void* lib = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    return base::errorf(std::string("load zlib: ") + (why ? why : "libz.so.1 not found"));
  }
  struct Entry {
    const char* name;
    void** slot;
  };
  const Entry entries[] = {
      {"inflateInit2_", reinterpret_cast<void**>(&api.z_inflate_init2)},
      {"inflate", reinterpret_cast<void**>(&api.z_inflate)},
      {"inflateReset", reinterpret_cast<void**>(&api.z_inflate_reset)},
      {"inflateEnd", reinterpret_cast<void**>(&api.z_inflate_end)},
  };
  // The library stays mapped for the rest of the process, as libcurl keeps it anyway.
  for (const Entry& e : entries) {
    *e.slot = dlsym(lib, e.name);
    if (*e.slot == nullptr) {
      return base::errorf(std::string("load zlib: missing function ") + e.name);
    }
  }
  return static_cast<const ZlibApi*>(&api);
}
#endif

}  // namespace

base::Result<const ZlibApi*> LoadZlib() {
  static const base::Result<const ZlibApi*> loaded = Load();
  return loaded;
}

}  // namespace client
