/*
 * Reads the environment once into a Session, then builds on it in steps: configuration, server,
 * client. Each step calls the one before it and passes its error on unchanged.
 */
#include "cmd/session.h"

#include <cstdlib>

namespace cmd {

Session sessionFromEnvironment() {
  Session s;
  s.config_path = config::Path();
  s.completion_timeout = completionTimeout(std::getenv("OXLEN_COMPLETION_TIMEOUT_MS"));
  return s;
}

base::Result<config::Config> loadConfig(const Session& s) {
  if (!s.config_path.ok()) return s.config_path.error();
  return config::Load(*s.config_path);
}

base::Result<ResolvedServer> resolveServer(const Session& s) {
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.error();
  ResolvedServer r{s.server_flag, std::move(*cfg)};
  if (r.server.empty()) r.server = r.config.Server;
  if (r.server.empty()) r.server = std::string(config::DefaultServer);
  return r;
}

base::Result<AuthenticatedClient> newAuthenticatedClient(const Session& s) {
  auto r = resolveServer(s);
  if (!r.ok()) return r.error();
  if (r->config.Token.empty()) {
    return base::errorf("not logged in; run `oxlen-console auth login` first");
  }
  // Braced initialisers are evaluated left to right, so the client is made from the token before
  // the configuration is moved away.
  return AuthenticatedClient{client::New(r->server, r->config.Token), std::move(r->config)};
}

}  // namespace cmd
