// The release that /api/v1/cli/latest describes and the download paths serve: one binary given
// on the command line, or a release's manifest (scripts/release.sh writes dist/release.json) and
// the programs beside it.
#pragma once

#include <cstdint>
#include <map>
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

// What the release endpoints publish: the manifest, and the file served at each asset's url.
struct PublishedRelease {
  Json manifest;
  std::map<std::string, std::string> files;  // server path -> file
};

// |r| as the one linux/amd64 asset, served at kReleaseDownloadPath.
PublishedRelease Publish(const Release& r);

// A release manifest file, published as it is: each asset's "url" (a server path) serves the
// file named by its "filename" in the manifest's directory. Fails with "release manifest
// <path>: <reason>" when the file is no such manifest or an asset's file is missing.
base::Result<PublishedRelease> LoadReleaseManifest(const std::string& path);

}  // namespace devconsole
