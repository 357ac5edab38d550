#include "cmd/upgrade_notice.h"

#include <array>

#include "base/rfc3339.h"
#include "base/tempfile.h"
#include "base/terminal_text.h"
#include "base/utf8.h"
#include "client/client.h"
#include "cmd/session.h"

namespace cmd {
namespace {

constexpr std::array<std::string_view, 5> kExemptNames = {"help", "llms", "login", "upgrade",
                                                          "version"};
constexpr auto kCheckEvery = std::chrono::hours(24);
// The file holds two short lines, but whatever its lines are, it is read whole up to a limit as
// generous as a manifest's; a longer file is not ours and counts as unreadable.
constexpr size_t kStateReadLimit = 16u << 20;

std::string stateFilePath(const std::string& dir) {
  return dir.empty() || dir.back() == '/' ? dir + "state.yaml" : dir + "/state.yaml";
}

}  // namespace

void RunUpgradeNotice(cli::Command& c, const Session& s) {
  if (!skipNudgeForCmd(&c)) checkForUpgradeBackground(c.Context(), s, c);
}

bool skipNudgeForCmd(const cli::Command* c) {
  if (c == nullptr) return true;
  for (const cli::Command* p = c; p != nullptr; p = p->Parent()) {
    const std::string name = p->Name();
    if (name.rfind("__", 0) == 0) return true;
    for (std::string_view exempt : kExemptNames) {
      if (name == exempt) return true;
    }
  }
  return false;
}

void checkForUpgradeBackground(const base::Context& ctx, const Session& s, const cli::Command& c,
                               const NoticeOptions& opts) {
  if (version::IsDev(opts.version)) return;
  auto dir = nudgeStateDir(s);
  if (!dir.ok()) return;
  const std::string path = stateFilePath(*dir);
  const NudgeState state = readNudgeState(path);
  base::Writer& err = c.ErrOrStderr();
  // A time in the future (a clock set back) counts as recent. Compared without subtracting the
  // remembered time, which may be anything the file said.
  if (state.last_checked && *state.last_checked > s.clock->Now() - kCheckEvery &&
      !state.latest_version.empty()) {
    maybePrintNudge(err, state.latest_version, opts.version);
    return;
  }

  const base::Context check_ctx = ctx.WithTimeout(opts.timeout);
  auto resolved = resolveServer(s);
  if (!resolved.ok() || resolved->config.Token.empty()) return;  // signed out: no request
  const client::Client api = client::New(resolved->server, resolved->config.Token);
  auto manifest = api.LatestCLIRelease(check_ctx);
  // Nothing remembered on failure, so the next command asks again.
  if (!manifest.ok() || !manifest->has_value()) return;
  const std::string& latest = (*manifest)->Version;
  // Best effort: when the state cannot be saved, the next command simply asks again.
  (void)writeNudgeState(path, s.clock->Now(), latest);
  maybePrintNudge(err, latest, opts.version);
}

void maybePrintNudge(base::Writer& err, std::string_view latest, std::string_view current) {
  if (latest.empty() || latest == current) return;
  (void)err.Write("⚡ A new oxlen-console CLI is available: " + base::TerminalText(err, latest) +
                  " (you're on " + std::string(current) + "). Run `oxlen-console upgrade`.\n\n");
}

base::Result<std::string> nudgeStateDir(const Session& s) {
  if (!s.config_path.ok()) return s.config_path.error();
  return base::DirName(*s.config_path);
}

NudgeState readNudgeState(const std::string& path) {
  NudgeState state;
  // A FIFO or a device in its place would block or never end: only a regular file is read.
  auto text = base::ReadRegularFile(path, nullptr, kStateReadLimit + 1);
  if (!text.ok() || text->size() > kStateReadLimit) return state;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    const std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = base::TrimSpace(line.substr(0, eq));
    const std::string_view value = base::TrimSpace(line.substr(eq + 1));
    if (key == "lastChecked") {
      if (auto t = base::ParseRFC3339(value)) state.last_checked = t;
    } else if (key == "latestVersion") {
      state.latest_version = std::string(value);
    }
  }
  return state;
}

base::Error writeNudgeState(const std::string& path, base::Clock::TimePoint t,
                            std::string_view latest_version) {
  if (latest_version.find_first_of("\r\n") != std::string_view::npos) {
    return base::errorf("latest version " + base::GoQuote(latest_version) + " holds a line break");
  }
  if (base::Error e = base::MakeDirs(base::DirName(path), 0700)) return e;
  const std::string text = "lastChecked=" + base::FormatRFC3339(t) +
                           "\nlatestVersion=" + std::string(latest_version) + "\n";
  // A FIFO in the file's place would hold the command until someone read it.
  return base::RewriteRegularFile(path, text, 0600);
}

}  // namespace cmd
