/*
 * Downloads a release into a temporary file in the executable's own directory and returns its path
 * and digest. The client pushes chunks into HashingFileWriter, which feeds file, digest and
 * progress line in that order. From the file's creation until the final return, every failure goes
 * through discard, which closes and removes it.
 */
#include "cmd/download_to_temp.h"

#include <unistd.h>

#include <cerrno>

#include "base/sha256.h"
#include "base/tempfile.h"
#include "cmd/download_progress.h"

namespace cmd {
namespace {

// Writes each chunk to the file, then into the digest, and reports the progress.
class HashingFileWriter : public base::Writer {
 public:
  HashingFileWriter(const base::TempFile& file, base::Sha256& digest, DownloadProgress& progress)
      : file_(file), digest_(digest), progress_(progress) {}

  // write(2) may take only part of a chunk: if 4096 of 10000 bytes go out, the loop continues with
  // the other 5904. An interrupted call retries the same remainder.
  base::Error Write(std::string_view chunk) override {
    for (std::string_view rest = chunk; !rest.empty();) {
      ssize_t w = ::write(file_.fd, rest.data(), rest.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return base::PathError("write", file_.path, errno);
      }
      rest.remove_prefix(static_cast<size_t>(w));
    }
    // Hashes the full chunk once, after all of it is written; rest is empty by now.
    digest_.Update(chunk);
    progress_.Add(chunk.size());
    return base::Error();
  }

 private:
  const base::TempFile& file_;
  base::Sha256& digest_;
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

  client::DownloadResult result;
  {
    DownloadProgress progress(opts.progress, opts.total);
    HashingFileWriter writer(file, *digest, progress);
    result = c.DownloadCLIRelease(
        ctx, url, writer,
        std::chrono::duration_cast<client::HttpClient::Duration>(opts.idle_timeout));
    progress.Finish();
  }
  if (result.error) {
    if (base::is(result.error, client::ErrIdleLimit())) {
      // The cast drops fractions: a limit of 1500 ms is reported as 1 second.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(opts.idle_timeout);
      return discard(base::errorf("download: no data received for " +
                                  std::to_string(secs.count()) + " seconds"));
    }
    return discard(result.error);
  }

  int fd = file.fd;
  // With -1 here, discard skips its own close, which could otherwise hit a descriptor number
  // already reused elsewhere.
  file.fd = -1;  // close(2) releases the descriptor even when it reports an error
  if (::close(fd) != 0) return discard(base::PathError("close", file.path, errno));

  // The digest is finalized only after close succeeds, since close can report a delayed write
  // error.
  auto hex = digest->HexDigest();
  if (!hex.ok()) return discard(hex.error());
  return DownloadedFile{std::move(file.path), std::move(*hex)};
}

}  // namespace cmd
