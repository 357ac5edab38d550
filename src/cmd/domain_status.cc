#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainStatusCmd() {
  auto c = std::make_unique<cli::Command>(
      "status <id>", "Show the phase and URL of a domain",
      "Lightweight status summary -- useful for shell scripts polling for readiness.");
  c->exact_args = 1;
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
