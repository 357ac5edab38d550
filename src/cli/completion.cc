#include "cli/completion.h"

#include <string>

#include "cli/command.h"

namespace cli {

base::Error WriteCompletionScript(Command& root, std::string_view shell, base::Writer& out) {
  return out.Write("# " + std::string(shell) + " completion for " + root.Name() + "\n");
}

}  // namespace cli
