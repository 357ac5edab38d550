#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainGetCmd() {
  auto c =
      std::make_unique<cli::Command>("get <id>", "Show a single domain with full spec and status");
  c->exact_args = 1;
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
