#include "cmd/root.h"

#include <cerrno>
#include <csignal>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/io.h"
#include "base/terminal_text.h"
#include "cmd/auth.h"
#include "cmd/domain.h"
#include "cmd/llms.h"
#include "cmd/upgrade.h"
#include "cmd/upgrade_notice.h"
#include "cmd/version.h"
#include "config/config.h"

namespace cmd {

std::unique_ptr<cli::Command> NewRoot(Session session) {
  auto root = std::make_unique<cli::Command>(
      "oxlen-console", "Terminal interface to the Oxlen console",
      "oxlen-console is the terminal interface to the Oxlen console.\n\nAnything you can do in "
      "the web UI should eventually be doable here. The\nfirst capability shipped is domain "
      "management; more groups follow.");
  // main alone reports errors, once.
  root->silence_errors = true;
  root->silence_usage = true;
  Session* s = root->Own<Session>();
  *s = std::move(session);
  if (s->out) root->SetOut(s->out);
  if (s->err) root->SetErr(s->err);
  if (s->in) root->SetIn(s->in);
  root->PersistentFlags().StringVar(&s->server_flag, "server", "s", "",
                                    "console server URL (defaults to saved config or " +
                                        std::string(config::DefaultServer) + ")");
  root->AddCommand(newAuthCmd(*s));
  root->AddCommand(newDomainCmd(*s));
  root->AddCommand(newVersionCmd());
  root->AddCommand(newUpgradeCmd(*s));
  root->AddCommand(newLLMsCmd());
  root->persistent_pre_run = [s](cli::Command& c) { RunUpgradeNotice(c, *s); };
  return root;
}

int Main(int argc, char** argv) { return Main(argc, argv, sessionFromEnvironment()); }

int Main(int argc, char** argv, Session session) {
  // Before any descriptor is made: a closed standard stream must stay one, not become an event fd.
  base::GuardStandardFds();
  // A closed pipe shows up as a write error ("broken pipe") instead of killing the process.
  std::signal(SIGPIPE, SIG_IGN);
  base::Error err;
  try {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto root = NewRoot(std::move(session));
    err = root->Execute(args);
  } catch (const std::bad_alloc&) {
    // Memory ran out where no caller turned it into an error: still one error line, not an
    // abort (whose core dump could hold the token).
    err = base::errorf(base::ErrnoText(ENOMEM));
  }
  if (err) {
    // Error texts may carry what a server sent: a terminal gets its control characters escaped.
    // The exit status still reports the failure when stderr cannot take the line.
    base::FdWriter stderr_writer(2, "/dev/stderr");
    (void)stderr_writer.Write("error: " + base::TerminalText(stderr_writer, err.message()) + "\n");
    return 1;
  }
  return 0;
}

}  // namespace cmd
