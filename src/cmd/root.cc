#include "cmd/root.h"

#include <csignal>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/terminal_text.h"
#include "cmd/commands.h"
#include "cmd/upgrade_notice.h"
#include "config/config.h"

namespace cmd {

std::unique_ptr<cli::Command> NewRoot() {
  auto root = std::make_unique<cli::Command>(
      "oxlen-console", "Terminal interface to the Oxlen console",
      "oxlen-console is the terminal interface to the Oxlen console.\n\nAnything you can do in "
      "the web UI should eventually be doable here. The\nfirst capability shipped is domain "
      "management; more groups follow.");
  // main alone reports errors, once.
  root->silence_errors = true;
  root->silence_usage = true;
  root->PersistentFlags().String(
      "server", "s", "",
      "console server URL (defaults to saved config or " + std::string(config::DefaultServer) + ")");
  root->AddCommand(newAuthCmd());
  root->AddCommand(newDomainCmd());
  root->AddCommand(newVersionCmd());
  root->AddCommand(newUpgradeCmd());
  root->AddCommand(newLLMsCmd());
  root->persistent_pre_run = [](cli::Command& c) { RunUpgradeNotice(c); };
  return root;
}

int Main(int argc, char** argv) {
  // A closed pipe shows up as a write error ("broken pipe") instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto root = NewRoot();
  if (base::Error err = root->Execute(args)) {
    // Error texts may carry what a server sent: a terminal gets its control characters escaped.
    base::FdWriter stderr_writer(2, "/dev/stderr");
    stderr_writer.Write("error: " + base::TerminalText(stderr_writer, err.message()) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace cmd
