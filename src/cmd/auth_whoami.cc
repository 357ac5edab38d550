#include "cmd/auth_whoami.h"

#include <string>
#include <vector>

#include "cmd/auth.h"
#include "cmd/commands.h"

namespace cmd {

base::Error runAuthWhoami(const base::Context& ctx, base::Writer& out, const cli::Command& c) {
  auto ac = newAuthenticatedClient(c);
  if (!ac.ok()) return ac.error();
  auto me = ac->client.Me(ctx);
  if (!me.ok()) return base::wrap("fetch profile", me.error());
  return out.Write(me->Username + " (" + me->Name + ") — role=" + me->Role + "\n");
}

std::unique_ptr<cli::Command> newAuthWhoamiCmd() {
  auto c = std::make_unique<cli::Command>("whoami", "Show the currently authenticated user");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return runAuthWhoami(self.Context(), self.OutOrStdout(), self);
  };
  return c;
}

}  // namespace cmd
