#include <string>
#include <vector>

#include "cmd/auth.h"
#include "cmd/commands.h"
#include "cmd/domain.h"
#include "cmd/human_age.h"

namespace cmd {

std::unique_ptr<cli::Command> newDomainListCmd() {
  auto c = std::make_unique<cli::Command>("list", "List all domains");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return runDomainList(self.Context(), self.OutOrStdout(), self);
  };
  return c;
}

base::Error runDomainList(const base::Context& ctx, base::Writer& out, const cli::Command& c,
                          const base::Clock& clock) {
  auto ac = newAuthenticatedClient(c);
  if (!ac.ok()) return ac.error();
  auto domains = ac->client.ListDomains(ctx);
  if (!domains.ok()) return domains.error();
  auto format = parseOutputFlag(c);
  if (!format.ok()) return format.error();

  if (*format != output::kTable) {
    const base::Value view =
        *format == output::kJSON ? client::JSONView(std::move(*domains))
                                 : client::YAMLView(std::move(*domains));
    return output::Render(out, *format, view, {}, {});
  }
  std::vector<std::vector<std::string>> rows;
  rows.reserve(domains->Items.size());
  for (const client::Domain& d : domains->Items) {
    rows.push_back(
        {d.ID, d.Name, d.Namespace, d.Image, d.Phase, d.URL, humanAge(d.CreatedAt, clock)});
  }
  return output::Render(out, *format, base::Value(),
                        {"ID", "NAME", "NAMESPACE", "IMAGE", "PHASE", "URL", "AGE"}, rows);
}

}  // namespace cmd
