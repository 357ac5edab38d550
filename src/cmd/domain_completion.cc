#include "cmd/domain_completion.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/session.h"

namespace cmd {
namespace {

// The user's domains as the console lists them, or none on any failure: completion has no way
// to report one, and the user is waiting on a key press.
std::vector<client::Domain> domainsForCompletion(const cli::Command& c) {
  auto ac = newAuthenticatedClient(c);
  if (!ac.ok()) return {};
  const auto timeout = completionTimeout(std::getenv("OXLEN_COMPLETION_TIMEOUT_MS"));
  auto domains = ac->client.ListDomains(c.Context().WithTimeout(timeout));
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

std::chrono::milliseconds completionTimeout(const char* setting) {
  const std::string_view s = setting ? setting : "";
  int64_t ms = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || ms <= 0) {
    return kCompletionTimeout;
  }
  return std::chrono::milliseconds(ms);
}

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
