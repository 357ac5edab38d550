// The session every command starts from, made once at the top (main, or a test) so that nothing
// below reads the environment: where the configuration lives, the console server a command talks
// to, the wall clock, and a client carrying the saved credentials.
#pragma once

#include <chrono>
#include <string>

#include "base/clock.h"
#include "base/io.h"
#include "base/result.h"
#include "client/client.h"
#include "cmd/domain_completion.h"
#include "config/config.h"

namespace cmd {

// What the commands of one process work from. The root command owns its copy; the root's
// --server flag writes into it while the command line is parsed.
struct Session {
  // The configuration file's path, or why there is none (no home directory): config::Path().
  // The default, an empty path, names no file: loading it gives the defaults.
  base::Result<std::string> config_path = std::string();
  std::string server_flag;  // --server as given; "" when not given
  const base::Clock* clock = &base::SystemClock();
  // How long completion waits for the console's list of domains.
  std::chrono::milliseconds completion_timeout = kCompletionTimeout;
  // The standard streams the root command hands down; null: the process's own. The maker of the
  // session keeps them alive.
  base::Writer* out = nullptr;
  base::Writer* err = nullptr;
  base::Reader* in = nullptr;
};

// The session of this process, read from the environment now: the configuration path
// ($OXLEN_CONFIG, $HOME) and the completion wait ($OXLEN_COMPLETION_TIMEOUT_MS).
Session sessionFromEnvironment();

// config::Load of the session's configuration file; the path's error when there is none.
base::Result<config::Config> loadConfig(const Session& s);

// The server a command talks to, with the loaded configuration.
struct ResolvedServer {
  std::string server;  // exactly as found: --server, else the saved server, else DefaultServer
  config::Config config;
};

// Loads the configuration (its error unchanged) and picks the server: the session's --server
// when non-empty, else the saved server, else DefaultServer. No validation.
base::Result<ResolvedServer> resolveServer(const Session& s);

// A client with the saved token for the resolved server, and the configuration.
struct AuthenticatedClient {
  client::Client client;
  config::Config config;
};

// resolveServer, then fails with "not logged in; run `oxlen-console auth login` first" when no
// token is saved (no request is made); else a client for the server with the saved token.
base::Result<AuthenticatedClient> newAuthenticatedClient(const Session& s);

}  // namespace cmd
