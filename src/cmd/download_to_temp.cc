#include "cmd/download_to_temp.h"

#include <unistd.h>

#include <cerrno>

#include "base/sha256.h"
#include "base/tempfile.h"
#include "cmd/download_progress.h"
#include "cmd/idle_watchdog.h"

namespace cmd {
namespace {

// Writes each chunk to the file, then into the digest, and reports the progress.
class HashingFileWriter : public base::Writer {
 public:
  HashingFileWriter(const base::TempFile& file, base::Sha256& digest, IdleWatchdog& watchdog,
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
    digest_.Update(chunk);
    progress_.Add(chunk.size());
    return base::Error();
  }

 private:
  const base::TempFile& file_;
  base::Sha256& digest_;
  IdleWatchdog& watchdog_;
  DownloadProgress& progress_;
};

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

  auto digest = base::Sha256::New();
  if (!digest.ok()) return discard(digest.error());

  const base::Context download_ctx = ctx.WithCancel();
  client::DownloadResult result;
  bool stalled = false;
  {
    DownloadProgress progress(opts.progress, opts.total);
    IdleWatchdog watchdog(download_ctx, opts.idle_timeout);
    HashingFileWriter writer(file, *digest, watchdog, progress);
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

  auto hex = digest->HexDigest();
  if (!hex.ok()) return discard(hex.error());
  return DownloadedFile{std::move(file.path), std::move(*hex)};
}

}  // namespace cmd
