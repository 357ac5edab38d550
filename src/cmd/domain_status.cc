/*
 * Fetches one domain's status and prints it as JSON, as YAML or as aligned label lines. The
 * command object holds no logic: its run callback hands the context, output and only argument to
 * runDomainStatus. That function authenticates, fetches and only then reads the output flag, so a
 * failed request is reported ahead of a bad format. Each error returns at once.
 */
#include "cmd/domain_status.h"

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "cmd/domain.h"
#include "cmd/domain_completion.h"
#include "cmd/session.h"

namespace cmd {
namespace {

// One summary line: the label and its colon padded to 10 characters, a space, the value.
std::string summaryLine(std::string_view label, std::string_view value) {
  std::string line(label);
  line += ':';
  // "ID:" grows from 3 to 10 characters, while "NAMESPACE:" already fills 10. The guard keeps
  // resize from cutting a longer label.
  if (line.size() < 10) line.resize(10, ' ');
  line += ' ';
  line += value;
  line += '\n';
  return line;
}

}  // namespace

std::unique_ptr<cli::Command> newDomainStatusCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "status <id>", "Show the phase and URL of a domain",
      "Lightweight status summary -- useful for shell scripts polling for readiness.");
  // run reads args[0] without a size check and depends on this count.
  c->exact_args = 1;
  c->complete_args = completeDomainIDs(s);
  c->run = [&s](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainStatus(self.Context(), self.OutOrStdout(), s, self, args[0]);
  };
  return c;
}

base::Error runDomainStatus(const base::Context& ctx, base::Writer& out, const Session& s,
                            const cli::Command& c, std::string_view id) {
  if (id.empty()) return base::errorf("id required");
  auto ac = newAuthenticatedClient(s);
  if (!ac.ok()) return ac.error();
  auto status = ac->client.GetDomainStatus(ctx, id);
  if (!status.ok()) return status.error();
  auto format = parseOutputFlag(c);
  if (!format.ok()) return format.error();
  if (*format == output::kJSON)
    return output::Render(out, *format, client::JSONView(*status), {}, {});
  if (*format == output::kYAML)
    return output::Render(out, *format, client::YAMLView(*status), {}, {});

  // The table below holds views, so this string needs a name that lives through the loop.
  const std::string replicas = std::to_string(status->Replicas);
  const std::pair<std::string_view, std::string_view> lines[] = {
      {"ID", status->ID},       {"NAME", status->Name}, {"NAMESPACE", status->Namespace},
      {"PHASE", status->Phase}, {"URL", status->URL},   {"REPLICAS", replicas},
  };
  for (const auto& [label, value] : lines) {
    // Unset fields get no line; REPLICAS is never empty, so a count of zero still prints.
    if (value.empty()) continue;
    if (base::Error err = out.Write(summaryLine(label, base::TerminalText(out, value)))) return err;
  }
  if (!status->ErrorMsg.empty()) {
    return out.Write(summaryLine("ERROR", base::TerminalText(out, status->ErrorMsg)));
  }
  return base::Error();
}

}  // namespace cmd
