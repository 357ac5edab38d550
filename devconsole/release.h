// The release that /api/v1/cli/latest describes and /api/v1/cli/download/linux-amd64 serves.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "devconsole/store.h"

namespace devconsole {

// Server path of the one asset the stand-in publishes.
inline constexpr char kReleaseDownloadPath[] = "/api/v1/cli/download/linux-amd64";

// A binary on disk with the facts the manifest publishes about it.
struct Release {
  std::string path;
  std::string version;
  std::string sha256;  // lower-case hex of the file's contents
  int64_t size = 0;
  std::string published_at;  // the file's modification time, RFC 3339
};

// Reads |path| in chunks to hash it. Fails with "release file <path>: <reason>" when the file
// cannot be opened, read or is not a regular file.
base::Result<Release> LoadRelease(const std::string& path, const std::string& version);

// {version, publishedAt, releaseUrl, assets: [{os, arch, filename, sha256, size, url}]}.
Json ReleaseManifest(const Release& r);

}  // namespace devconsole
