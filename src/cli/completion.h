// Shell-completion scripts for the command tree.
#pragma once

#include <string_view>

#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;

// Writes the completion script of |root| for |shell| ("bash", "zsh", "fish" or "powershell")
// to |out|. Returns the writer's error.
base::Error WriteCompletionScript(Command& root, std::string_view shell, base::Writer& out);

}  // namespace cli
