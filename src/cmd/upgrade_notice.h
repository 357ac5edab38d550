// The daily upgrade notice, run by the root's pre-run hook before every handler.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/io.h"
#include "base/result.h"
#include "cli/command.h"
#include "cmd/session.h"
#include "version/build_version.h"

namespace cmd {

// Tells the user on |c|'s error stream when a newer release exists, at most once a day, unless
// |c| is exempt; |s| gives the configuration, server and clock. Never fails and never writes to
// the output stream.
void RunUpgradeNotice(cli::Command& c, const Session& s);

// True when |c| is null, or it or one of its ancestors is named help, llms, login, upgrade or
// version, or has a name starting with "__" (the completion scripts' hidden helper).
bool skipNudgeForCmd(const cli::Command* c);

// The seams of the check: the running version and the request's time limit.
struct NoticeOptions {
  std::string_view version = version::Version;
  std::chrono::milliseconds timeout = std::chrono::seconds(3);
};

// Development builds stop at once. Otherwise reads the state file; within 24 hours (by s's clock)
// of the last check the remembered version decides; else, for a user signed in to s's server,
// asks the server (within opts.timeout) and, when it names a release, rewrites the state file.
// Writes the notice to c's error stream when the version differs from the running one. Reports
// nothing else.
void checkForUpgradeBackground(const base::Context& ctx, const Session& s, const cli::Command& c,
                               const NoticeOptions& opts = {});

// Writes the notice and an empty line to |err| when |latest| is not empty and differs from
// |current|. A write error is ignored.
void maybePrintNudge(base::Writer& err, std::string_view latest, std::string_view current);

// The directory of s's configuration file, which also holds the state file; fails with the
// path's error when there is none.
base::Result<std::string> nudgeStateDir(const Session& s);

// What the state file remembers.
struct NudgeState {
  std::optional<base::Clock::TimePoint> last_checked;  // none: never, or unreadable
  std::string latest_version;                          // empty when unknown
};

// Reads "key=value" lines (keys lastChecked and latestVersion, trimmed, later lines win; other
// lines ignored) from the whole of |path|. Never fails: an unreadable file (also one that is not
// a regular file, or longer than 16 MiB) gives an empty state, an invalid time leaves the time as
// it was.
NudgeState readNudgeState(const std::string& path);

// Creates the file's directory (and parents) with mode 0700 when missing and rewrites the file in
// place (new files get 0600) with "lastChecked=<t in UTC, RFC 3339>\nlatestVersion=<v>\n". A
// version holding a line break would add lines of its own: it fails ("latest version <v> holds a
// line break") and the file stays as it was. Never waits: a FIFO or a device in the file's place
// fails at once ("write <path>: not a regular file").
base::Error writeNudgeState(const std::string& path, base::Clock::TimePoint t,
                            std::string_view latest_version);

}  // namespace cmd
