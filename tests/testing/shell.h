// Commands run through /bin/sh.
#pragma once

#include <string>

namespace testing_support {

// Runs |command| with /bin/sh and returns what it wrote to standard output (standard error is
// left alone; redirect it in |command|). |status|, when not null, gets the exit status, or -1 when
// the shell could not be run.
std::string ShellOutput(const std::string& command, int* status = nullptr);

// |path| in single quotes for a /bin/sh command line.
std::string ShellQuote(const std::string& path);

}  // namespace testing_support
