// The manual pages of oxlen-console, written at build time from the live command tree.
#pragma once

#include <string>

#include "base/error.h"
#include "cli/command.h"
#include "cli/man_page.h"

namespace cmd {

// What every page says beside its command: the release's |date| ("2026-12-17"), the program and
// version, the environment variables and the files the program reads and writes.
cli::ManOptions manPageOptions(const std::string& date);

// Writes one page per command of the tree under |root| into |dir| (created when missing), as
// "<page name>.1" with mode 0644, dated |date|; existing pages of those names are replaced.
// Fails with "mkdir ...", "write <path>: ..." or the writer's error.
base::Error writeManPages(cli::Command& root, const std::string& dir, const std::string& date);

}  // namespace cmd
