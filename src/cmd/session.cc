#include "cmd/session.h"

namespace cmd {

base::Result<ResolvedServer> resolveServer(const cli::Command& c) {
  auto cfg = config::Load();
  if (!cfg.ok()) return cfg.error();
  std::string flag;
  if (const cli::Flag* f = c.LookupFlag("server")) flag = f->value->Get().as_string();
  ResolvedServer r{flag, std::move(*cfg)};
  if (r.server.empty()) r.server = r.config.Server;
  if (r.server.empty()) r.server = std::string(config::DefaultServer);
  return r;
}

base::Result<AuthenticatedClient> newAuthenticatedClient(const cli::Command& c) {
  auto r = resolveServer(c);
  if (!r.ok()) return r.error();
  if (r->config.Token.empty()) {
    return base::errorf("not logged in; run `oxlen-console auth login` first");
  }
  return AuthenticatedClient{client::New(r->server, r->config.Token), std::move(r->config)};
}

}  // namespace cmd
