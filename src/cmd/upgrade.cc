#include "cmd/upgrade.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/redact.h"
#include "base/signal_watch.h"
#include "base/tempfile.h"
#include "base/terminal_text.h"
#include "base/utf8.h"
#include "cmd/session.h"
#include "cmd/upgrade_download.h"
#include "cmd/upgrade_release_check.h"

namespace cmd {
namespace {

// The upgrade command's flag values.
struct upgradeFlags {
  bool check = false;
  bool force = false;
};

base::Result<std::string> currentExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return base::PathError("readlink", "/proc/self/exe", errno);
  return std::string(buf, static_cast<size_t>(n));
}

base::Result<std::string> resolveSymlinks(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return base::PathError("realpath", path, errno);
  return std::string(buf);
}

base::Error interrupted() {
  return base::errorf("upgrade interrupted; the executable was not changed");
}

}  // namespace

base::Result<client::ReleaseAsset> pickReleaseAsset(
    const std::vector<client::ReleaseAsset>& assets) {
  for (const client::ReleaseAsset& a : assets) {
    if (a.OS == version::kOS && a.Arch == version::kArch) return a;
  }
  return base::errorf("no release asset for " + std::string(version::kOS) + "/" +
                      std::string(version::kArch) + " -- please rebuild from source");
}

base::Error runUpgrade(const base::Context& ctx, base::Writer& out, const Session& s,
                       const UpgradeOptions& opts) {
  auto resolved = resolveServer(s);
  if (!resolved.ok()) return resolved.error();
  // No sign-in needed: the saved token goes along only when there is one.
  const client::Client api = client::New(resolved->server, resolved->config.Token);

  auto manifest = api.LatestCLIRelease(ctx);
  if (!manifest.ok()) return manifest.error();
  if (!manifest->has_value()) return out.Write("No releases are configured on this server yet.\n");
  const client::ReleaseManifest& latest = **manifest;

  const std::string current(opts.version);
  // The version and file name are the server's texts.
  const std::string shown_latest = base::TerminalText(out, latest.Version);
  if (base::Error e = out.Write("Current: " + current + "\nLatest:  " + shown_latest + "\n")) {
    return e;
  }
  if (opts.check) return base::Error();
  if (!opts.force && latest.Version == current) {
    return out.Write("Already on the latest version.\n");
  }

  auto asset = pickReleaseAsset(latest.Assets);
  if (!asset.ok()) return asset.error();
  if (base::Error e = out.Write("Downloading " + base::TerminalText(out, asset->Filename) + " (" +
                                asset->OS + "/" + asset->Arch + ")…\n")) {
    return e;
  }

  std::string executable = opts.executable;
  if (executable.empty()) {
    auto exe = currentExecutable();
    if (!exe.ok()) return base::wrap("locate current executable", exe.error());
    executable = std::move(*exe);
  }
  auto target = resolveSymlinks(executable);
  if (!target.ok()) return base::wrap("resolve executable symlink", target.error());

  // From here a Ctrl-C or a closed terminal must not leave a partial file beside the executable:
  // signals cancel the work instead of ending the process, and every way out removes the
  // temporary file. Files that killed upgrades left behind go first.
  const base::Context work_ctx = ctx.WithCancel();
  base::SignalWatch watch(work_ctx);
  base::RemoveStaleTempFiles(base::DirName(*target), kUpgradeTempPattern);
  DownloadOptions dl;
  dl.idle_timeout = opts.idle_timeout;
  dl.progress = opts.progress;
  dl.total = asset->Size;
  dl.max_bytes = opts.max_bytes;
  auto file = downloadToTemp(work_ctx, api, *target, asset->URL, dl);
  if (!file.ok()) return watch.Fired() ? interrupted() : file.error();

  if (!asset->SHA256.empty() && !base::EqualFoldASCII(asset->SHA256, file->sha256)) {
    // The published text is the server's: it could carry the token back.
    const std::string published = base::Redact(asset->SHA256, std::span(&api.token(), 1));
    return base::errorf("checksum mismatch: server says " + published + ", got " + file->sha256 +
                        " (refusing to install)");
  }
  if (asset->SHA256.empty()) {
    if (base::Error e =
            out.Write("warning: server did not publish a checksum; skipping verification\n")) {
      return e;
    }
    if (base::Error e = checkUnverifiedRelease(*asset, *file)) return e;
  }
  // A failed step leaves the old program in place; the temporary file goes when |file| does.
  base::CommitSteps install;
  install.mode = 0755;
  install.chmod = "chmod new binary";
  install.sync = "sync new binary";
  install.rename = "install new binary";
  install.before_rename = [&watch] { return watch.Fired() ? interrupted() : base::Error(); };
  if (base::Error e = file->file.Commit(*target, install)) return e;
  return out.Write("\n✓ Upgraded " + current + " → " + shown_latest +
                   "\nRun `oxlen-console version` to confirm.\n");
}

std::unique_ptr<cli::Command> newUpgradeCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "upgrade", "Upgrade the CLI to the latest release",
      "Download the newest CLI binary from the console and replace this\nexecutable atomically. "
      "Pass --check to print available version info\nwithout doing the replacement.");
  auto* opts = c->Own<upgradeFlags>();
  c->LocalFlags().BoolVar(&opts->check, "check", "", false, "print version info without upgrading");
  c->LocalFlags().BoolVar(&opts->force, "force", "", false,
                          "re-download and replace even if already on the latest version");
  c->run = [opts, &s](cli::Command& self, const std::vector<std::string>&) {
    UpgradeOptions o;
    o.check = opts->check;
    o.force = opts->force;
    // The progress line is for a person watching; logs and pipes get none.
    base::FdWriter tty(STDERR_FILENO, "/dev/stderr");
    if (tty.IsTerminal()) o.progress = &tty;
    return runUpgrade(self.Context(), self.OutOrStdout(), s, o);
  };
  return c;
}

}  // namespace cmd
