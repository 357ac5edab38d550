// Streams a release binary into a temporary file beside the executable, hashing it on the way.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "base/tempfile.h"
#include "client/client.h"

namespace cmd {

// Name pattern of the temporary file; "*" becomes a random part.
inline constexpr std::string_view kUpgradeTempPattern = ".oxlen-console.upgrade.*.tmp";

// The most a release download may bring: far above any build of this program, yet a body that
// never ends cannot fill the disk.
inline constexpr int64_t kMaxReleaseBytes = int64_t{1} << 30;

// How many of the first bytes are kept to tell what kind of file arrived.
inline constexpr size_t kReleaseHeadBytes = 64;

// How a download is watched.
struct DownloadOptions {
  // A download that receives no bytes for this long is abandoned.
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(60);
  base::Writer* progress = nullptr;  // a terminal to draw the progress line on, or none
  int64_t total = 0;                 // expected size for the progress line; 0: unknown
  int64_t max_bytes = kMaxReleaseBytes;
};

// The downloaded file, still under its temporary name, open and locked (removed when dropped
// unless committed), with what was learnt on the way.
struct DownloadedFile {
  base::TempFile file;
  int64_t size = 0;
  std::string head;    // the first kReleaseHeadBytes bytes (fewer for a shorter file)
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Creates a new 0600 file named by kUpgradeTempPattern in the directory of |executable| ("create
// temp file next to <executable>: <cause>") and copies the body of GET |url| into it, hashing
// every chunk as it is written. The download's errors come back unchanged; a stall gives
// "download: no data received for <n> seconds", a body longer than opts.max_bytes "download:
// the release is larger than <n> MiB (refusing to store more)". On any failure the file is
// removed.
base::Result<DownloadedFile> downloadToTemp(const base::Context& ctx, const client::Client& c,
                                            const std::string& executable, std::string_view url,
                                            const DownloadOptions& opts = {});

}  // namespace cmd
