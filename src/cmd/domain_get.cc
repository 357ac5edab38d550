/*
 * Fetches one domain through a logged-in client and renders it in the chosen format. The command
 * object only wires arguments, id completion and output to the run function, and the steps there
 * stop at the first error.
 */
#include "cmd/domain_get.h"

#include <string>
#include <vector>

#include "cmd/domain.h"
#include "cmd/domain_completion.h"
#include "cmd/session.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainGetCmd(const Session& s) {
  auto c =
      std::make_unique<cli::Command>("get <id>", "Show a single domain with full spec and status");
  c->exact_args = 1;
  c->complete_args = completeDomainIDs(s);
  c->run = [&s](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainGet(self.Context(), self.OutOrStdout(), s, self, args[0]);
  };
  return c;
}

base::Error runDomainGet(const base::Context& ctx, base::Writer& out, const Session& s,
                         const cli::Command& c, std::string_view id) {
  // The argument count check lets an empty string through, so it is caught here, before the login.
  if (id.empty()) return base::errorf("id required");
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  auto domain = ac->client.GetDomain(ctx, id);
  if (!domain.ok()) return domain.error();
  // Read after the fetch, so a login or request error is reported ahead of an unknown format.
  auto format = parseOutputFlag(c);
  if (!format.ok()) return format.error();
  // A single domain has no table form: YAML unless JSON was asked for.
  if (*format == output::kJSON) {
    return output::Render(out, output::kJSON, client::JSONView(*domain), {}, {});
  }
  return output::Render(out, output::kYAML, client::YAMLView(*domain), {}, {});
}

}  // namespace cmd
