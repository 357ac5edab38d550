// Shell completion of the domain commands' arguments from the console's list.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/command.h"

namespace cmd {

// How long completion waits for the console's list of domains, unless the environment says.
inline constexpr auto kCompletionTimeout = std::chrono::milliseconds(1500);

// The wait of completion for |setting|, the value of OXLEN_COMPLETION_TIMEOUT_MS: that many
// milliseconds when it is a positive decimal number, else kCompletionTimeout.
std::chrono::milliseconds completionTimeout(const char* setting);

// Completion of the id argument of get, status, delete and logs: the ids of the signed-in user's
// domains, each described as "name (namespace, phase)". Offers nothing when signed out, or when
// the console gives no good list within completionTimeout. Never prompts or prints.
std::vector<cli::Completion> completeDomainIDs(cli::Command& c,
                                               const std::vector<std::string>& args);

// Completion of the name argument of deploy: the names of the existing domains, each once, under
// the same rules as completeDomainIDs.
std::vector<cli::Completion> completeDomainNames(cli::Command& c,
                                                 const std::vector<std::string>& args);

}  // namespace cmd
