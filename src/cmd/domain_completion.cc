#include <chrono>
#include <string>
#include <vector>

#include "cmd/auth.h"
#include "cmd/domain.h"

namespace cmd {
namespace {

// The user's domains as the console lists them, or none on any failure: completion has no way
// to report one, and the user is waiting on a key press.
std::vector<client::Domain> domainsForCompletion(const cli::Command& c) {
  auto ac = newAuthenticatedClient(c);
  if (!ac.ok()) return {};
  auto domains = ac->client.ListDomains(c.Context().WithTimeout(kCompletionTimeout));
  if (!domains.ok()) return {};
  return std::move(domains->Items);
}

// "name (namespace, phase)", leaving out what the console did not say.
std::string describeDomain(const client::Domain& d) {
  std::string details = d.Namespace;
  if (!d.Phase.empty()) details += (details.empty() ? "" : ", ") + d.Phase;
  if (details.empty()) return d.Name;
  return d.Name.empty() ? "(" + details + ")" : d.Name + " (" + details + ")";
}

}  // namespace

std::vector<cli::Completion> completeDomainIDs(cli::Command& c, const std::vector<std::string>&) {
  std::vector<cli::Completion> out;
  for (const client::Domain& d : domainsForCompletion(c)) out.push_back({d.ID, describeDomain(d)});
  return out;
}

std::vector<cli::Completion> completeDomainNames(cli::Command& c, const std::vector<std::string>&) {
  std::vector<cli::Completion> out;
  for (const client::Domain& d : domainsForCompletion(c)) {
    bool seen = false;
    for (const cli::Completion& o : out) seen = seen || o.value == d.Name;
    if (!seen) out.push_back({d.Name, ""});
  }
  return out;
}

}  // namespace cmd
