// The session every command group starts from: the configuration, the console server a command
// talks to and a client carrying the saved credentials.
#pragma once

#include <string>

#include "base/result.h"
#include "cli/command.h"
#include "client/client.h"
#include "config/config.h"

namespace cmd {

// The server a command talks to, with the loaded configuration.
struct ResolvedServer {
  std::string server;  // exactly as found: --server, else the saved server, else DefaultServer
  config::Config config;
};

// Loads the configuration (its error unchanged) and picks the server: the --server flag as |c|
// sees it when non-empty, else the saved server, else DefaultServer. No validation.
base::Result<ResolvedServer> resolveServer(const cli::Command& c);

// A client with the saved token for the resolved server, and the configuration.
struct AuthenticatedClient {
  client::Client client;
  config::Config config;
};

// resolveServer, then fails with "not logged in; run `oxlen-console auth login` first" when no
// token is saved (no request is made); else a client for the server with the saved token.
base::Result<AuthenticatedClient> newAuthenticatedClient(const cli::Command& c);

}  // namespace cmd
