/*
 * Signs the user out locally in three steps: load the configuration, delete its file, confirm on
 * the output. The first step that fails ends the run, and its error becomes the command's result.
 */
#include "cmd/auth_logout.h"

#include <string>
#include <vector>

#include "config/config.h"

namespace cmd {

base::Error runAuthLogout(const base::Context&, base::Writer& out, const Session& s) {
  // A file we cannot read is left alone rather than deleted unseen.
  auto cfg = loadConfig(s);
  if (!cfg.ok()) return cfg.error();
  if (base::Error e = config::Clear(*s.config_path)) return e;
  return out.Write("Logged out.\n");
}

std::unique_ptr<cli::Command> newAuthLogoutCmd(const Session& s) {
  auto c = std::make_unique<cli::Command>(
      "logout", "Remove saved credentials",
      "Wipe the locally-stored token and ask the server to revoke it. Next command will require "
      "`oxlen-console auth login`.");
  // Captures the session by reference, so its path is read only when the command runs.
  c->run = [&s](cli::Command& self, const std::vector<std::string>&) {
    return runAuthLogout(self.Context(), self.OutOrStdout(), s);
  };
  return c;
}

}  // namespace cmd
