/*
 * Copies a release body into a fresh temporary file and hashes it in the same pass, so the
 * checksum needs no second read. The client pushes chunks through a writer that updates the
 * DownloadedFile and the digest by reference; the digest becomes text only after the transfer has
 * ended without error. The result owns the temporary file, and committing it is left to the
 * caller.
 */
#include "cmd/upgrade_download.h"

#include "base/sha256.h"
#include "cmd/upgrade_progress.h"

namespace cmd {
namespace {

// Writes each chunk to the file, then into the digest, keeps the first bytes and reports the
// progress. Refuses a chunk that would take the file past |max_bytes|.
class HashingFileWriter : public base::Writer {
 public:
  HashingFileWriter(DownloadedFile& file, base::Sha256& digest, int64_t max_bytes,
                    DownloadProgress& progress)
      : file_(file), digest_(digest), max_bytes_(max_bytes), progress_(progress) {}

  base::Error Write(std::string_view chunk) override {
    // Subtracting keeps the comparison from overflowing, and checking before the write keeps
    // file_.size within the limit. With a limit of 10 and 8 bytes stored, a 2-byte chunk passes
    // and a 3-byte one is refused whole.
    if (static_cast<int64_t>(chunk.size()) > max_bytes_ - file_.size) {
      return base::errorf("download: the release is larger than " +
                          std::to_string(max_bytes_ >> 20) + " MiB (refusing to store more)");
    }
    if (base::Error err = base::WriteAll(file_.file.fd(), chunk, file_.file.path())) return err;
    // The head may span chunks: after 40 bytes, a second chunk of 40 adds only 24.
    if (file_.head.size() < kReleaseHeadBytes) {
      file_.head.append(chunk.substr(0, kReleaseHeadBytes - file_.head.size()));
    }
    // Counted after a successful write, because the next chunk's limit check relies on it.
    file_.size += static_cast<int64_t>(chunk.size());
    digest_.Update(chunk);
    progress_.Add(chunk.size());
    return base::Error();
  }

 private:
  DownloadedFile& file_;
  base::Sha256& digest_;
  const int64_t max_bytes_;
  DownloadProgress& progress_;
};

}  // namespace

base::Result<DownloadedFile> downloadToTemp(const base::Context& ctx, const client::Client& c,
                                            const std::string& executable, std::string_view url,
                                            const DownloadOptions& opts) {
  auto created = base::CreateTempFile(base::DirName(executable), kUpgradeTempPattern);
  if (!created.ok()) return base::wrap("create temp file next to " + executable, created.error());
  DownloadedFile file;
  file.file = std::move(*created);

  auto digest = base::Sha256::New();
  if (!digest.ok()) return digest.error();

  client::DownloadResult result;
  {
    DownloadProgress progress(opts.progress, opts.total);
    HashingFileWriter writer(file, *digest, opts.max_bytes, progress);
    result = c.DownloadCLIRelease(
        ctx, url, writer,
        std::chrono::duration_cast<client::HttpClient::Duration>(opts.idle_timeout));
    // Runs on failure too, before the error goes back.
    progress.Finish();
  }
  if (result.error) {
    if (base::is(result.error, client::ErrIdleLimit())) {
      // Fractions are cut, not rounded: 1500 ms reads as 1.
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(opts.idle_timeout);
      return base::errorf("download: no data received for " + std::to_string(secs.count()) +
                          " seconds");
    }
    return result.error;
  }

  auto hex = digest->HexDigest();
  if (!hex.ok()) return hex.error();
  file.sha256 = std::move(*hex);
  return file;
}

}  // namespace cmd
