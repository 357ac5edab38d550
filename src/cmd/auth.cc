#include "cmd/auth.h"

#include "cmd/auth_login.h"
#include "cmd/auth_logout.h"
#include "cmd/auth_whoami.h"

namespace cmd {

std::unique_ptr<cli::Command> newAuthCmd() {
  auto c = std::make_unique<cli::Command>("auth", "Authenticate with the console");
  c->AddCommand(newAuthLoginCmd());
  c->AddCommand(newAuthLogoutCmd());
  c->AddCommand(newAuthWhoamiCmd());
  return c;
}

}  // namespace cmd
