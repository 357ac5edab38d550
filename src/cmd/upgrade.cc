#include <string>
#include <vector>

#include "cmd/commands.h"

namespace cmd {
namespace {

// The upgrade command's flag values.
struct upgradeFlags {
  bool check = false;
  bool force = false;
};

}  // namespace

std::unique_ptr<cli::Command> newUpgradeCmd() {
  auto c = std::make_unique<cli::Command>(
      "upgrade", "Upgrade the CLI to the latest release",
      "Download the newest CLI binary from the console and replace this\nexecutable atomically. "
      "Pass --check to print available version info\nwithout doing the replacement.");
  auto* opts = c->Own<upgradeFlags>();
  c->LocalFlags().BoolVar(&opts->check, "check", "", false, "print version info without upgrading");
  c->LocalFlags().BoolVar(&opts->force, "force", "", false,
                          "re-download and replace even if already on the latest version");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return notAvailableYet(self);
  };
  return c;
}

}  // namespace cmd
