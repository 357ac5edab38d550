#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {
namespace {

// The login command's flag values.
struct loginFlags {
  std::string label;
};

}  // namespace

std::unique_ptr<cli::Command> newAuthLoginCmd() {
  auto c = std::make_unique<cli::Command>(
      "login", "Log in via device-code flow",
      "Log in to the console by approving a short code in your browser.\n\nThe CLI starts a "
      "flow and prints a URL + an 8-character code. Open the URL\nin any browser where you're "
      "already signed into the console, confirm the\ncode, and the CLI receives a 30-day bearer "
      "token.");
  auto* opts = c->Own<loginFlags>();
  c->LocalFlags().StringVar(&opts->label, "label", "", "cli",
                            "identifier stored alongside the token (shown in token management)");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
