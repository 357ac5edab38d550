/*
 * Defines the llms command, whose output is produced entirely by writeLLMsDoc.
 */
#include "cmd/llms.h"

#include <string>
#include <vector>

#include "cmd/llms_document.h"

namespace cmd {

std::unique_ptr<cli::Command> newLLMsCmd() {
  auto c = std::make_unique<cli::Command>(
      "llms", "Print AI-native documentation for this CLI",
      "Emit a markdown reference covering every command, subcommand, and\nflag. Intended for "
      "coding agents: the layout follows the llms.txt\nconvention so an LLM can learn the full "
      "shape of the CLI from a single\nfetch.\n\nThe documentation is generated from the live "
      "command tree -- each\ncommand contributes its own Short, Long, Usage, examples, and "
      "flag\ndescriptions. Nothing is hard-coded, so a new subcommand starts\nappearing here the "
      "moment it's registered.");
  // usageLine checks this setting and leaves " [flags]" off the command's usage.
  c->disable_flags_in_use_line = true;
  // Starts from the root, so the document covers the whole tree and not just this command.
  // Positional arguments are ignored.
  c->run = [](cli::Command& self, const std::vector<std::string>&) {
    return writeLLMsDoc(self.OutOrStdout(), *self.Root());
  };
  return c;
}

}  // namespace cmd
