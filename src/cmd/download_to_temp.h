// Streams a release binary into a temporary file beside the executable, hashing it on the way.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "client/client.h"

namespace cmd {

// Name pattern of the temporary file; "*" becomes a random part.
inline constexpr std::string_view kUpgradeTempPattern = ".oxlen-console.upgrade.*.tmp";

// How a download is watched.
struct DownloadOptions {
  // A download that receives no bytes for this long is abandoned.
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(60);
  base::Writer* progress = nullptr;  // a terminal to draw the progress line on, or none
  int64_t total = 0;                 // expected size for the progress line; 0: unknown
};

// The downloaded file, still under its temporary name, and its SHA-256 digest.
struct DownloadedFile {
  std::string path;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

// Creates a new 0600 file named by kUpgradeTempPattern in the directory of |executable| ("create
// temp file next to <executable>: <cause>") and copies the body of GET |url| into it, hashing
// every chunk as it is written. The download's errors come back unchanged; a stall gives
// "download: no data received for <n> seconds". On any failure the file is removed; on success
// the caller owns it.
base::Result<DownloadedFile> downloadToTemp(const base::Context& ctx, const client::Client& c,
                                            const std::string& executable, std::string_view url,
                                            const DownloadOptions& opts = {});

}  // namespace cmd
