// upgrade: replaces the program's own executable with the newest published release.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/command.h"
#include "client/records.h"
#include "cmd/session.h"
#include "cmd/upgrade_download.h"
#include "version/build_version.h"

namespace cmd {

// "upgrade", running with the session |s|, which must outlive it.
std::unique_ptr<cli::Command> newUpgradeCmd(const Session& s);

// The upgrade's flags and the seams tests replace.
struct UpgradeOptions {
  bool check = false;                           // only print the two version lines
  bool force = false;                           // replace even when the versions are equal
  std::string_view version = version::Version;  // the running build's version
  std::string executable;  // the running executable; empty: what the system reports
  std::chrono::steady_clock::duration idle_timeout = std::chrono::seconds(60);
  base::Writer* progress = nullptr;      // terminal for the progress line, or none
  int64_t max_bytes = kMaxReleaseBytes;  // the most a download may bring
};

// The first asset for linux/amd64 in list order, or "no release asset for linux/amd64 --
// please rebuild from source".
base::Result<client::ReleaseAsset> pickReleaseAsset(
    const std::vector<client::ReleaseAsset>& assets);

// The whole upgrade from the server of |s|, messages to |out|: fetches the manifest,
// compares versions, removes temporary files that killed upgrades left beside the target,
// downloads beside the executable (symbolic links resolved), checks the SHA-256 when one is
// published (else the declared size and that the file looks executable, see
// checkUnverifiedRelease), sets mode 0755, syncs and renames over the target. SIGINT, SIGTERM and
// SIGHUP during the download or install end it with "upgrade interrupted; the executable was not
// changed". Every failure leaves the executable untouched and no temporary file behind.
base::Error runUpgrade(const base::Context& ctx, base::Writer& out, const Session& s,
                       const UpgradeOptions& opts);

}  // namespace cmd
