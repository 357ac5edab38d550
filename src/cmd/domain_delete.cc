#include "cmd/domain_delete.h"

#include <string>
#include <vector>

#include "base/terminal_text.h"
#include "base/utf8.h"
#include "cmd/domain_completion.h"
#include "cmd/session.h"

namespace cmd {
namespace {

// The delete command's flag values.
struct deleteFlags {
  bool yes = false;
};

// The prompt's line is read in chunks of this size, like a buffered terminal reader.
constexpr size_t kReadBuffer = 4096;
// The longest answer line, line feed included. A longer line is a no, and an endless input
// (</dev/zero) costs no more than this.
constexpr size_t kMaxAnswer = 4096;

// One line of |in|, line feed included, or what came before the end of input; stops after
// kMaxAnswer + 1 bytes without a line feed.
base::Result<std::string> readLine(base::Reader& in) {
  std::string line;
  char buf[kReadBuffer];
  while (line.size() <= kMaxAnswer) {
    auto n = in.Read(buf, std::min(sizeof buf, kMaxAnswer + 1 - line.size()));
    if (!n.ok()) return n.error();
    if (*n == 0) break;
    const std::string_view got(buf, *n);
    // Bytes after the line feed are dropped: only one answer is ever read.
    const size_t nl = got.find('\n');
    line.append(got.substr(0, nl == std::string_view::npos ? got.size() : nl + 1));
    if (nl != std::string_view::npos) break;
  }
  return line;
}

}  // namespace

std::unique_ptr<cli::Command> newDomainDeleteCmd() {
  auto c = std::make_unique<cli::Command>(
      "delete <id>", "Delete a domain",
      "Delete a DomainDeployment. The operator's finalizer tears down the\nDeployment, Service, "
      "Ingress, and ConfigMaps owned by the domain. PVCs\nare preserved unless the CR had "
      "spec.storage.reclaimOnDelete=true.");
  c->exact_args = 1;
  c->complete_args = completeDomainIDs;
  auto* opts = c->Own<deleteFlags>();
  c->LocalFlags().BoolVar(&opts->yes, "yes", "y", false, "skip the confirmation prompt");
  c->run = [opts](cli::Command& self, const std::vector<std::string>& args) {
    return runDomainDelete(self.Context(), self.OutOrStdout(), self.InOrStdin(), self, args[0],
                           opts->yes);
  };
  return c;
}

base::Result<bool> confirm(base::Writer& out, base::Reader& in, std::string_view prompt) {
  // The answer decides, not the prompt: a prompt that cannot be shown still reads the line.
  out.Write(prompt);
  auto line = readLine(in);
  if (!line.ok()) return line.error();
  if (line->size() > kMaxAnswer) return false;
  // Only ASCII letters can lower-case to "y" or "yes", so ASCII folding decides alike.
  const std::string answer = base::LowerASCII(base::TrimSpace(*line));
  return answer == "y" || answer == "yes";
}

base::Error runDomainDelete(const base::Context& ctx, base::Writer& out, base::Reader& in,
                            const cli::Command& c, std::string_view id, bool yes) {
  if (id.empty()) return base::errorf("id required");
  auto ac = newAuthenticatedClient(c);
  if (!ac.ok()) return ac.error();
  // Fetched also with --yes: an unknown id fails here, and the name is shown at the end.
  auto domain = ac->client.GetDomain(ctx, id);
  if (!domain.ok()) return domain.error();
  if (!yes) {
    const std::string prompt =
        "Delete domain " + base::GoQuote(domain->Name) + " (id=" + std::string(id) + ")? [y/N] ";
    auto ok = confirm(out, in, prompt);
    if (!ok.ok()) return ok.error();
    if (!*ok) {
      // Declining is a success, reported on a best-effort line.
      out.Write("Aborted.\n");
      return base::Error();
    }
  }
  if (base::Error err = ac->client.DeleteDomain(ctx, id)) return err;
  // The deletion has started; a line that cannot be written does not undo that.
  out.Write(base::TerminalText(out, "Deleting " + domain->Name + " (id=" + std::string(id) + ")") +
            "\u2026\n");
  return base::Error();
}

}  // namespace cmd
