// The manual pages of oxlen-console, written at build time from the live command tree.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "cli/man_page.h"

namespace cmd {

// What every page says beside its command: the program and version, the environment variables
// and the files the program reads and writes.
cli::ManOptions manPageOptions();

// Writes one page per command of the tree under |root| into |dir| (created when missing), as
// "<page name>.1" with mode 0644; existing pages of those names are replaced. Fails with
// "mkdir ...", "write <path>: ..." or the writer's error.
base::Error writeManPages(cli::Command& root, const std::string& dir);

}  // namespace cmd
