// The agent reference document: one Markdown text generated from the live command tree.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "cli/command.h"

namespace cmd {

// Writes the whole document for the tree under |root| to |w|, one write per piece. After the
// first failed write nothing more is written; returns that error, or no error.
base::Error writeLLMsDoc(base::Writer& w, const cli::Command& root);

// The command paths of every command the document describes, in the order it describes them:
// depth first, parent before children, children in name order; hidden commands, "help",
// "completion" and everything below them left out; the root itself not included.
std::vector<std::string> commandPaths(const cli::Command& root);

}  // namespace cmd
