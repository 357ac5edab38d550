#include "devconsole/release.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "base/io.h"
#include "base/rfc3339.h"

namespace devconsole {
namespace {

std::string Hex(const unsigned char* data, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; i++) {
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  return out;
}

}  // namespace

base::Result<Release> LoadRelease(const std::string& path, const std::string& version) {
  auto fail = [&](std::string_view op, int err) {
    return base::wrap("release file " + path, base::PathError(op, path, err));
  };
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail("open", errno);
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return fail("stat", err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return fail("open", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(md.get(), EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  int64_t size = 0;
  for (;;) {
    ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      return fail("read", err);
    }
    if (n == 0) break;
    EVP_DigestUpdate(md.get(), buf.data(), static_cast<size_t>(n));
    size += n;
  }
  close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(md.get(), digest, &len);
  Release r;
  r.path = path;
  r.version = version;
  r.sha256 = Hex(digest, len);
  r.size = size;
  r.published_at = base::FormatRFC3339(base::Clock::TimePoint(std::chrono::seconds(st.st_mtime)));
  return r;
}

Json ReleaseManifest(const Release& r) {
  return Json{{"version", r.version},
              {"publishedAt", r.published_at},
              {"releaseUrl", "/releases/" + r.version},
              {"assets", Json::array({Json{{"os", "linux"},
                                           {"arch", "amd64"},
                                           {"filename", "oxlen-console"},
                                           {"sha256", r.sha256},
                                           {"size", r.size},
                                           {"url", kReleaseDownloadPath}}})}};
}

}  // namespace devconsole
