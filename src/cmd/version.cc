/*
 * Builds the version command, whose callback writes a single line to the command's output and
 * returns the result of that write, so a failed write becomes the command's error.
 */
#include "cmd/version.h"

#include <string>

#include "version/build_version.h"

namespace cmd {

std::unique_ptr<cli::Command> newVersionCmd() {
  auto c = std::make_unique<cli::Command>("version", "Print the CLI version");
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return self.OutOrStdout().Write("console " + std::string(version::Version) + " (" +
                                    std::string(version::kOS) + "/" + std::string(version::kArch) +
                                    ")\n");
  };
  return c;
}

}  // namespace cmd
