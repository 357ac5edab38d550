/*
 * Assembles the auth command group: the parent gets no action here, and its three children are
 * built from one session.
 */
#include "cmd/auth.h"

#include "cmd/auth_login.h"
#include "cmd/auth_logout.h"
#include "cmd/auth_whoami.h"

namespace cmd {

std::unique_ptr<cli::Command> newAuthCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>("auth", "Authenticate with the console");
  c->AddCommand(newAuthLoginCmd(s));
  c->AddCommand(newAuthLogoutCmd(s));
  c->AddCommand(newAuthWhoamiCmd(s));
  return c;
}

}  // namespace cmd
