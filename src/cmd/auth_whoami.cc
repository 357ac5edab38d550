#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newAuthWhoamiCmd() {
  auto c = std::make_unique<cli::Command>("whoami", "Show the currently authenticated user");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
