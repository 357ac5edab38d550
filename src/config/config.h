// The user's configuration file: which console server to use and the credentials of the
// signed-in user. It is the program's only credential store, so it is kept owner-only.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"
#include "base/result.h"

namespace config {

// The console server used when neither the file nor the command line names one.
extern const std::string_view DefaultServer;

// The contents of the configuration file.
struct Config {
  std::string Server;    // never empty after Load
  std::string Token;     // bearer token; empty when not logged in
  std::string Username;  // for display
};

// The file's path: $OXLEN_CONFIG when set and non-empty (used as it is), else
// $HOME/.oxlen/config.yaml. Fails with "resolve home dir: <reason>" when HOME is unset or empty.
base::Result<std::string> Path();

// Reads the file at |path| over the defaults (DefaultServer, no token, no user): a missing file
// gives the defaults; a key whose value is null, and keys other than server, token and username,
// leave the defaults alone; an empty server becomes DefaultServer. Never creates anything. Fails
// with "read config: <cause>" (also at once for a FIFO or a device: "not a regular file") or "parse
// config: <cause>" (not YAML, a top level that is not a mapping, a repeated key, a list or mapping
// under one of the three keys).
base::Result<Config> Load(const std::string& path);

// Replaces the file at |path| atomically with |c| (server, then token and username when not empty),
// creating its directory and missing parents with mode 0700; the file gets mode 0600. A failure
// leaves the previous file whole and no temporary file behind; temporary files that killed saves
// left in the directory (".config.*.tmp" that no live process holds) are removed. Fails with
// "create config dir: ", "marshal config: " or one of base::ReplaceFile's step prefixes.
base::Error Save(const std::string& path, const Config& c);

// Removes the file at |path| and the temporary files that killed saves left beside it (nothing
// else); a missing file is no error. Fails with "remove config: <cause>".
base::Error Clear(const std::string& path);

}  // namespace config
