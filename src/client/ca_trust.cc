#include "client/ca_trust.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string_view>

#include "base/io.h"

namespace client {
namespace {

// Where distributions keep the trusted certificates, most common first: a bundle of them all and
// the hashed directories that hold the same certificates, where there are any.
struct Layout {
  const char* bundle;
  const char* hashed_dirs[2];
};
constexpr Layout kLayouts[] = {
    {"/etc/ssl/certs/ca-certificates.crt", {"/etc/ssl/certs"}},  // Debian, Ubuntu, Alpine, Arch
    {"/etc/pki/tls/certs/ca-bundle.crt",                         // RHEL, Fedora, Amazon Linux
     {"/etc/pki/tls/certs", "/etc/pki/ca-trust/extracted/pem/directory-hash"}},
    {"/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
     {"/etc/pki/ca-trust/extracted/pem/directory-hash"}},
    {"/etc/ssl/ca-bundle.pem", {"/etc/ssl/certs"}},  // openSUSE
    {"/etc/ssl/cert.pem", {"/etc/ssl/certs"}},       // Alpine, Arch
};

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

// True when |dir| is a directory holding at least one hashed certificate name. Reads its names
// only up to the first such one.
bool IsHashedCertDir(const std::string& dir) {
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

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

TrustPaths Probe(const TrustPaths& built_in, const std::string& root) {
  if (!built_in.dir.empty() && IsHashedCertDir(built_in.dir)) return {"", built_in.dir};
  if (!built_in.file.empty() && IsRegularFile(built_in.file)) return {built_in.file, ""};
  for (const Layout& layout : kLayouts) {
    for (const char* dir : layout.hashed_dirs) {
      if (dir != nullptr && IsHashedCertDir(root + dir)) return {"", root + dir};
    }
    if (IsRegularFile(root + layout.bundle)) return {root + layout.bundle, ""};
  }
  return {};
}

// The value of |name| when set and not empty, else empty.
std::string Variable(const EnvLookup& getenv, const char* name) {
  const char* v = getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// Why |file| (SSL_CERT_FILE) cannot be a bundle, or no error.
base::Error CheckFileVariable(const std::string& file) {
  struct stat st;
  if (stat(file.c_str(), &st) != 0) {
    return base::errorf("SSL_CERT_FILE " + file + ": " + base::ErrnoText(errno));
  }
  if (!S_ISREG(st.st_mode)) return base::errorf("SSL_CERT_FILE " + file + " is not a regular file");
  return base::Error();
}

// Why an entry of |dirs| (SSL_CERT_DIR) cannot be a directory of certificates, or no error.
base::Error CheckDirVariable(std::string_view dirs) {
  while (!dirs.empty()) {
    const size_t colon = dirs.find(':');
    const std::string entry(dirs.substr(0, colon));
    struct stat st;
    if (!entry.empty() && stat(entry.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      return base::errorf("SSL_CERT_DIR entry " + entry + " is not a directory");
    }
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return base::Error();
}

}  // namespace

TrustPaths FindSystemTrust(const TrustPaths& built_in, const std::string& root) {
  static std::mutex mu;
  static std::map<std::string, TrustPaths> found;
  const std::string key = root + '\0' + built_in.file + '\0' + built_in.dir;
  std::lock_guard<std::mutex> lock(mu);
  auto it = found.find(key);
  if (it == found.end()) it = found.emplace(key, Probe(built_in, root)).first;
  return it->second;
}

base::Result<TrustPaths> SystemTrust(const EnvLookup& getenv, const TrustPaths& built_in,
                                     const std::string& root) {
  TrustPaths t{Variable(getenv, "SSL_CERT_FILE"), Variable(getenv, "SSL_CERT_DIR")};
  if (!t.file.empty()) {
    if (base::Error e = CheckFileVariable(t.file)) return e;
  }
  if (base::Error e = CheckDirVariable(t.dir)) return e;
  if (!t.file.empty() && !t.dir.empty()) return t;
  const TrustPaths system = FindSystemTrust(built_in, root);
  if (t.file.empty()) t.file = system.file;
  if (t.dir.empty()) t.dir = system.dir;
  if (t.file.empty() && t.dir.empty()) {
    return base::errorf(
        "no trusted certificates found on this system; set SSL_CERT_FILE to a file of trusted "
        "certificates");
  }
  return t;
}

}  // namespace client
