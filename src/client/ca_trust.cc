#include "client/ca_trust.h"

#include <dirent.h>

#include <map>
#include <mutex>

namespace client {
namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// "5ad8a5d6.0": eight hexadecimal digits, a dot and a decimal sequence number.
bool IsHashedName(std::string_view name) {
  if (name.size() < 10 || name[8] != '.') return false;
  for (size_t i = 0; i < 8; ++i) {
    if (!IsHex(name[i])) return false;
  }
  for (size_t i = 9; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool ScanForHashedName(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return false;
  bool found = false;
  while (const dirent* e = readdir(d)) {
    if (IsHashedName(e->d_name)) {
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

bool IsHashedCertDir(const std::string& dir) {
  static std::mutex mu;
  static std::map<std::string, bool> known;
  std::lock_guard<std::mutex> lock(mu);
  auto it = known.find(dir);
  if (it == known.end()) it = known.emplace(dir, ScanForHashedName(dir)).first;
  return it->second;
}

TrustPaths SystemTrust(const EnvLookup& getenv, const std::string& default_file,
                       const std::string& default_dir) {
  auto set = [&](const char* name) {
    const char* v = getenv(name);
    return v != nullptr && *v != '\0' ? std::string(v) : std::string();
  };
  const bool dir_usable = !default_dir.empty() && IsHashedCertDir(default_dir);
  TrustPaths t;
  t.file = set("SSL_CERT_FILE");
  if (t.file.empty() && !dir_usable) t.file = default_file;
  t.dir = set("SSL_CERT_DIR");
  if (t.dir.empty() && dir_usable) t.dir = default_dir;
  return t;
}

}  // namespace client
