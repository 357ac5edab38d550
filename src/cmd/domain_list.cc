#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainListCmd() {
  auto c = std::make_unique<cli::Command>("list", "List all domains");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
