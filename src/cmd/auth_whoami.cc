/*
 * Asks the server whose token is saved and prints the answer as one line. Without an authenticated
 * client it stops before requesting the profile.
 */
#include "cmd/auth_whoami.h"

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "cmd/session.h"

namespace cmd {

base::Error runAuthWhoami(const base::Context& ctx, base::Writer& out, const Session& s) {
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  auto me = ac->client.Me(ctx);
  if (!me.ok()) return base::wrap("fetch profile", me.error());
  // Rendering depends on the writer: an escape byte in a name reaches a pipe unchanged, but a
  // terminal as the text \x1b.
  auto shown = [&out](std::string_view s) { return base::TerminalText(out, s); };
  return out.Write(shown(me->Username) + " (" + shown(me->Name) + ") — role=" + shown(me->Role) +
                   "\n");
}

std::unique_ptr<cli::Command> newAuthWhoamiCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>("whoami", "Show the currently authenticated user");
  c->run = [&s](cli::Command& self, const std::vector<std::string>&) {
    return runAuthWhoami(self.Context(), self.OutOrStdout(), s);
  };
  return c;
}

}  // namespace cmd
