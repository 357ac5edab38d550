#include "cmd/download_to_temp.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/tempfile.h"
#include "cmd/download_progress.h"
#include "cmd/idle_watchdog.h"

namespace cmd {
namespace {

using DigestPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Writes each chunk to the file, then into the digest, and reports the progress.
class HashingFileWriter : public base::Writer {
 public:
  HashingFileWriter(const base::TempFile& file, EVP_MD_CTX* digest, IdleWatchdog& watchdog,
                    DownloadProgress& progress)
      : file_(file), digest_(digest), watchdog_(watchdog), progress_(progress) {}

  base::Error Write(std::string_view chunk) override {
    watchdog_.Touch();
    for (std::string_view rest = chunk; !rest.empty();) {
      ssize_t w = ::write(file_.fd, rest.data(), rest.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return base::PathError("write", file_.path, errno);
      }
      rest.remove_prefix(static_cast<size_t>(w));
    }
    EVP_DigestUpdate(digest_, chunk.data(), chunk.size());
    progress_.Add(chunk.size());
    return base::Error();
  }

 private:
  const base::TempFile& file_;
  EVP_MD_CTX* digest_;
  IdleWatchdog& watchdog_;
  DownloadProgress& progress_;
};

std::string LowerHex(const unsigned char* bytes, unsigned int n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (unsigned int i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xf];
  }
  return out;
}

}  // namespace

base::Result<DownloadedFile> downloadToTemp(const base::Context& ctx, const client::Client& c,
                                            const std::string& executable, std::string_view url,
                                            const DownloadOptions& opts) {
  auto created = base::CreateTempFile(base::DirName(executable), kUpgradeTempPattern);
  if (!created.ok()) return base::wrap("create temp file next to " + executable, created.error());
  base::TempFile file = std::move(*created);
  auto discard = [&file](base::Error err) -> base::Result<DownloadedFile> {
    if (file.fd >= 0) ::close(file.fd);
    ::unlink(file.path.c_str());
    return err;
  };

  DigestPtr digest(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    return discard(base::errorf("sha256: cannot start the digest"));
  }

  const base::Context download_ctx = ctx.WithCancel();
  client::DownloadResult result;
  bool stalled = false;
  {
    DownloadProgress progress(opts.progress, opts.total);
    IdleWatchdog watchdog(download_ctx, opts.idle_timeout);
    HashingFileWriter writer(file, digest.get(), watchdog, progress);
    result = c.DownloadCLIRelease(download_ctx, url, writer);
    progress.Finish();
    stalled = watchdog.Fired();
  }
  if (result.error) {
    if (stalled && !ctx.Done()) {
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(opts.idle_timeout);
      return discard(base::errorf("download: no data received for " +
                                  std::to_string(secs.count()) + " seconds"));
    }
    return discard(result.error);
  }

  int fd = file.fd;
  file.fd = -1;  // close(2) releases the descriptor even when it reports an error
  if (::close(fd) != 0) return discard(base::PathError("close", file.path, errno));

  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (EVP_DigestFinal_ex(digest.get(), md, &md_len) != 1) {
    return discard(base::errorf("sha256: cannot finish the digest"));
  }
  return DownloadedFile{std::move(file.path), LowerHex(md, md_len)};
}

}  // namespace cmd
