#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newAuthLogoutCmd() {
  auto c = std::make_unique<cli::Command>(
      "logout", "Remove saved credentials",
      "Wipe the locally-stored token and ask the server to revoke it. Next command will require "
      "`oxlen-console auth login`.");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
