/*
 * Builds the domain group and the output option its children share. The group declares the flag
 * once; a child passes itself to the helpers here, which look the flag up from that child and turn
 * its text into a format.
 */
#include "cmd/domain.h"

#include "cmd/domain_delete.h"
#include "cmd/domain_deploy.h"
#include "cmd/domain_get.h"
#include "cmd/domain_list.h"
#include "cmd/domain_logs.h"
#include "cmd/domain_status.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "domain", "Manage DomainDeployment resources",
      "Create, inspect, update, and delete domain deployments via the console.");
  // The default is empty rather than "table", so the raw text still tells an omitted flag from an
  // explicit table.
  c->PersistentFlags()
      .String("output", "o", "", "output format: table (default), json, yaml")
      ->completions = {std::string(output::kTable), std::string(output::kJSON),
                       std::string(output::kYAML)};
  c->AddCommand(newDomainListCmd(s));
  c->AddCommand(newDomainGetCmd(s));
  c->AddCommand(newDomainStatusCmd(s));
  c->AddCommand(newDomainDeleteCmd(s));
  c->AddCommand(newDomainDeployCmd(s));
  c->AddCommand(newDomainLogsCmd(s));
  return c;
}

std::string outputFlagText(const cli::Command& c) {
  const cli::Flag* f = c.LookupFlag("output");
  return f ? f->value->Get().as_string() : std::string();
}

base::Result<output::Format> parseOutputFlag(const cli::Command& c) {
  return output::ParseFormat(outputFlagText(c));
}

}  // namespace cmd
