// Manual pages of a command tree: one roff page (man macros) per command, built from the same
// tree as help, completion and the agent document, so that the three never drift apart.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/io.h"

namespace cli {

class Command;

// A section that every page carries after its own, such as ENVIRONMENT or FILES: a title and
// tagged paragraphs of plain text (the page writer escapes them).
struct ManSection {
  std::string title;
  std::vector<std::pair<std::string, std::string>> items;  // tag, paragraph
};

// What the pages say about themselves beside the tree.
struct ManOptions {
  std::string date;    // footer: the release's date, "2026-12-17" (never the build's)
  std::string source;  // footer: the program and its version, "oxlen-console v0.2.0"
  std::string manual;  // header: the manual's title
  std::vector<ManSection> sections;
};

// The page name of |c|: its command path with hyphens for spaces ("oxlen-console-domain-list").
std::string ManPageName(const Command& c);

// The commands that get a page: |root| and every available command below it (hidden commands,
// "help" and the completion helper are left out), parents before children, children in name
// order. Adds the framework's commands to |root| first.
std::vector<Command*> ManPageCommands(Command& root);

// Writes the section-1 page of |c|: NAME, SYNOPSIS, DESCRIPTION, COMMANDS (for groups),
// OPTIONS, OPTIONS INHERITED FROM PARENT COMMANDS, EXAMPLES, the sections of |opts| and
// SEE ALSO (parent and children pages). Returns the writer's error.
base::Error WriteManPage(Command& c, const ManOptions& opts, base::Writer& w);

}  // namespace cli
