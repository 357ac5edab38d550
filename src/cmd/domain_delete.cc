#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {
namespace {

// The delete command's flag values.
struct deleteFlags {
  bool yes = false;
};

}  // namespace

std::unique_ptr<cli::Command> newDomainDeleteCmd() {
  auto c = std::make_unique<cli::Command>(
      "delete <id>", "Delete a domain",
      "Delete a DomainDeployment. The operator's finalizer tears down the\nDeployment, Service, "
      "Ingress, and ConfigMaps owned by the domain. PVCs\nare preserved unless the CR had "
      "spec.storage.reclaimOnDelete=true.");
  c->exact_args = 1;
  auto* opts = c->Own<deleteFlags>();
  c->LocalFlags().BoolVar(&opts->yes, "yes", "y", false, "skip the confirmation prompt");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
