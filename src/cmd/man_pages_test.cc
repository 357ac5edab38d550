/*
 * Checks the generated pages from two sides: the files in the directory must be exactly those
 * derived from the command tree, and each page, once rendered, must hold the texts its command
 * calls for. The expected names come from commandPaths and a list of shells, not from
 * cli::ManPageCommands, which the writer itself uses, so a command the writer leaves out shows up
 * as a difference.
 */
#include "cmd/man_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cmd/llms_document.h"
#include "cmd/root.h"
#include "testing/man_render.h"
#include "testing/temp_dir.h"
#include "version/build_version.h"

namespace cmd {
namespace {

std::string hyphenated(std::string path) {
  std::replace(path.begin(), path.end(), ' ', '-');
  return path;
}

// A command accepts its own flags, the persistent ones it declares and those of the commands above
// it. The tree keeps ownership, so it must outlive the returned pointers.
std::vector<const cli::Flag*> flagsOf(const cli::Command& c) {
  std::vector<const cli::Flag*> out;
  for (const auto& f : c.LocalFlags().flags()) out.push_back(f.get());
  for (const auto& f : c.PersistentFlags().flags()) out.push_back(f.get());
  for (const cli::Flag* f : c.InheritedFlags()) out.push_back(f);
  return out;
}

// The pages the build installs: one per command that help and the agent document describe,
// plus the completion commands, each rendered cleanly with every flag the command accepts.
TEST(ManPagesTest, EveryCommandAndFlagOfTheTree) {
  testing_support::TempDir dir;
  const std::string man1 = dir.file("man1");
  auto root = NewRoot(Session());
  ASSERT_FALSE(writeManPages(*root, man1, "2026-12-17"));

  std::set<std::string> want = {"oxlen-console.1"};
  for (const std::string& path : commandPaths(*root)) want.insert(hyphenated(path) + ".1");
  // The empty suffix is for the parent command, giving oxlen-console-completion.1.
  for (const char* shell : {"", "-bash", "-fish", "-powershell", "-zsh"}) {
    want.insert(std::string("oxlen-console-completion") + shell + ".1");
  }
  std::set<std::string> got;
  for (const auto& e : std::filesystem::directory_iterator(man1)) {
    got.insert(e.path().filename());
  }
  // Equality works both ways, so a leftover temporary file in the directory fails too.
  EXPECT_EQ(got, want);

  for (const cli::Command* c : cli::ManPageCommands(*root)) {
    const std::string name = hyphenated(c->CommandPath());
    const testing_support::RenderedPage page =
        testing_support::RenderManPage(man1 + "/" + name + ".1");
    EXPECT_EQ(page.status, 0) << name;
    EXPECT_EQ(page.warnings, "") << name;
    EXPECT_EQ(page.lint, "") << name;
    std::vector<std::string> present = {
        "NAME " + name + " - " + c->short_desc,
        "SYNOPSIS " + c->UseLine(),
        "ENVIRONMENT OXLEN_CONFIG",
        "HTTPS_PROXY",
        "SSL_CERT_FILE",
        "FILES ~/.oxlen/config.yaml",
        "~/.oxlen/state.yaml",
        "oxlen-console " + std::string(version::Version) + " 2026-12-17",
    };
    for (const cli::Flag* f : flagsOf(*c)) {
      // Hidden flags are not required on the page; nothing here checks that they are absent.
      if (f->hidden) continue;
      // The server flag, with shorthand "s", is looked for as "-s, --server".
      present.push_back(f->shorthand.empty() ? "--" + f->name
                                             : "-" + f->shorthand + ", --" + f->name);
    }
    for (const std::string& s : present) {
      EXPECT_NE(page.text.find(s), std::string::npos) << name << " lacks: " << s;
    }
  }
}

}  // namespace
}  // namespace cmd
