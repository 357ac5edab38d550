#include "cmd/commands.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainCmd() {
  auto c = std::make_unique<cli::Command>(
      "domain", "Manage DomainDeployment resources",
      "Create, inspect, update, and delete domain deployments via the console.");
  c->PersistentFlags().String("output", "o", "", "output format: table (default), json, yaml");
  c->AddCommand(newDomainListCmd());
  c->AddCommand(newDomainGetCmd());
  c->AddCommand(newDomainStatusCmd());
  c->AddCommand(newDomainDeleteCmd());
  c->AddCommand(newDomainDeployCmd());
  c->AddCommand(newDomainLogsCmd());
  return c;
}

}  // namespace cmd
