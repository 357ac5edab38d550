// Shell completion of the domain commands' arguments from the console's list.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/completion.h"

namespace cmd {

struct Session;

// How long completion waits for the console's list of domains, unless the environment says.
inline constexpr auto kCompletionTimeout = std::chrono::milliseconds(1500);
// The longest wait the environment can ask for.
inline constexpr auto kMaxCompletionTimeout = std::chrono::milliseconds(24 * 60 * 60 * 1000);

// The wait of completion for |setting|, the value of OXLEN_COMPLETION_TIMEOUT_MS: that many
// milliseconds when it is a positive decimal number, kMaxCompletionTimeout when the number is
// larger than that (however many digits it has), else kCompletionTimeout.
std::chrono::milliseconds completionTimeout(const char* setting);

// Completion of the id argument of get, status, delete and logs, for the session |s| (which must
// outlive it): the ids of the signed-in user's domains, each described as "name (namespace,
// phase)". Offers nothing when signed out, or when the console gives no good list within the
// session's completion wait, which also bounds the reading of a long list. Keeps only what it
// offers. Never prompts or prints.
cli::Command::ArgsCompleter completeDomainIDs(const Session& s);

// Completion of the name argument of deploy: the names of the existing domains, each once, under
// the same rules as completeDomainIDs.
cli::Command::ArgsCompleter completeDomainNames(const Session& s);

}  // namespace cmd
