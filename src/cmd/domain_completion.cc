#include "cmd/domain_completion.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cmd/session.h"

namespace cmd {
namespace {

using client::Domain;
using client::DomainFields;

// Hands each of the user's domains, as the console lists them, to |offer|, keeping only the
// fields in |keep|. On any failure everything offered is taken back: completion has no way to
// report one, and the user is waiting on a key press.
void offerDomains(const Session& s, const cli::Command& c, DomainFields keep,
                  cli::ArgumentOffers& offers, const std::function<void(const Domain&)>& offer) {
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return;
  const auto timeout = s.completion_timeout;
  const base::Context ctx = c.Context().WithTimeout(timeout);
  base::Error err = ac->client.WithTimeout(timeout).ListDomainsBody(ctx, [&](base::Reader& body) {
    return client::DecodeDomainListEach(body, keep, [&](const Domain& d) {
      // The limit also holds while a long list that has arrived is decoded.
      if (base::Error e = ctx.Err()) return e;
      offer(d);
      return base::Error();
    });
  });
  if (err) offers.Clear();
}

// "name (namespace, phase)", leaving out what the console did not say.
std::string describeDomain(const Domain& d) {
  std::string details = d.Namespace;
  if (!d.Phase.empty()) details += (details.empty() ? "" : ", ") + d.Phase;
  if (details.empty()) return d.Name;
  return d.Name.empty() ? "(" + details + ")" : d.Name + " (" + details + ")";
}

}  // namespace

std::chrono::milliseconds completionTimeout(const char* setting) {
  const std::string_view s = setting ? setting : "";
  uint64_t ms = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
  if (s.empty() || end != s.data() + s.size() || ec == std::errc::invalid_argument) {
    return kCompletionTimeout;
  }
  // A wait longer than the clock can count would wrap into the past: the longest is a day.
  if (ec == std::errc::result_out_of_range ||
      ms > static_cast<uint64_t>(kMaxCompletionTimeout.count())) {
    return kMaxCompletionTimeout;
  }
  return ms == 0 ? kCompletionTimeout : std::chrono::milliseconds(ms);
}

cli::Command::ArgsCompleter completeDomainIDs(const Session& s) {
  return [&s](cli::Command& c, const std::vector<std::string>&, cli::ArgumentOffers& offers) {
    static const DomainFields shown =
        DomainFields::Texts({&Domain::ID, &Domain::Name, &Domain::Namespace, &Domain::Phase});
    offerDomains(s, c, shown, offers, [&](const Domain& d) {
      if (offers.Accepts(d.ID)) offers.Offer(d.ID, describeDomain(d));
    });
  };
}

cli::Command::ArgsCompleter completeDomainNames(const Session& s) {
  return [&s](cli::Command& c, const std::vector<std::string>&, cli::ArgumentOffers& offers) {
    std::unordered_set<std::string_view> offered;  // views of the offers' own copies
    offerDomains(s, c, DomainFields::Texts({&Domain::Name}), offers, [&](const Domain& d) {
      if (offered.contains(d.Name)) return;
      if (auto held = offers.Offer(d.Name)) offered.insert(*held);
    });
  };
}

}  // namespace cmd
