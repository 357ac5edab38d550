/*
 * Checks manual pages by building a small command tree, writing the page of each listed command
 * and reading it back as rendered text. PageTree supplies commands and flags whose texts are
 * awkward for roff, and Options supplies fixed header and footer values. One test compares the
 * list of page names; the other writes each page to a temporary directory, renders it and looks
 * for expected and forbidden passages. Both go through ManPageCommands, which adds the framework's
 * commands to the tree first, so completion pages turn up although PageTree declares none.
 */
#include "cli/man_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"
#include "testing/file_io.h"
#include "testing/man_render.h"
#include "testing/temp_dir.h"

namespace cli {
namespace {

// app (persistent --server/-s)
//   grp (persistent --out/-o)
//     leaf <id> (--yes/-y, --count int = 5, --tag repeatable, --label string = "x", hidden
//     --secret)
//   spooky (hidden)
// with texts that roff would take for requests, escapes or other characters if written as
// they are.
struct PageTree {
  std::unique_ptr<Command> root = std::make_unique<Command>(
      "app", "The app",
      "The app does things.\n\n.TH at the start of a line is no request here;\n'quotes too, "
      "and back\\slashes\nstay, as do --flags, ünïcode — and \"quotes\".\n\nA listing keeps "
      "its lines:\n  app grp leaf one\n  app grp leaf two");
  // The flags are bound to these members by address, so a PageTree has to stay where it was
  // constructed while its commands are in use.
  std::string server, out, secret, label;
  bool yes = false;
  int64_t count = 0;
  std::vector<std::string> tags;

  PageTree() {
    root->PersistentFlags().StringVar(&server, "server", "s", "", "server URL (\\n is no newline)");
    // Of the two lines of this text, NAME takes just the first ("app-grp - A group"), while
    // DESCRIPTION and the parent's COMMANDS list join both into "A group second line".
    auto* grp = root->AddCommand(std::make_unique<Command>("grp", "A group\nsecond line"));
    grp->PersistentFlags().StringVar(&out, "out", "o", "", ".output format");
    auto* leaf = grp->AddCommand(std::make_unique<Command>("leaf <id>", "Leaf"));
    leaf->exact_args = 1;
    leaf->run = [](Command&, const std::vector<std::string>&) { return base::Error(); };
    leaf->example = "  app grp leaf 42\n  app grp leaf 43 --yes";
    leaf->LocalFlags().BoolVar(&yes, "yes", "y", false, "skip");
    // A default that is not empty is added to the usage text: 5 gives "(default 5)" and the x of
    // --label gives "(default "x")", while the empty defaults of --tag and --out add nothing.
    leaf->LocalFlags().IntVar(&count, "count", "", 5, "how many");
    leaf->LocalFlags().StringSliceVar(&tags, "tag", "", {}, "a tag; repeatable");
    leaf->LocalFlags().StringVar(&label, "label", "", "x",
                                 "a label long enough to take more than one input line, whose "
                                 "words .may 'begin a line and must not become requests there");
    // StringVar returns the flag, which is hidden here; the leaf page must then show neither its
    // name nor its usage text.
    leaf->LocalFlags().StringVar(&secret, "secret", "", "", "never shown")->hidden = true;
    auto* spooky = root->AddCommand(std::make_unique<Command>("spooky", "Hidden"));
    spooky->hidden = true;
    // With the same run function as leaf, spooky differs by its hidden mark, which is what must
    // keep it out of the pages.
    spooky->run = leaf->run;
  }
};

ManOptions Options() {
  return {"2026-12-17",
          "app v1.2.3",
          "App manual",
          {{"FILES", {{"~/.app/config", "The configuration."}}}}};
}

// Takes a mutable root because listing the pages adds commands to it. The order is kept, so
// comparing the result checks order as well as membership.
std::vector<std::string> PageNames(Command& root) {
  std::vector<std::string> names;
  for (const Command* c : ManPageCommands(root)) names.push_back(ManPageName(*c));
  return names;
}

TEST(ManPageTest, OnePagePerAvailableCommand) {
  PageTree t;
  // Parents precede their children and siblings go by name, so completion and its four shells come
  // before grp.
  EXPECT_EQ(PageNames(*t.root),
            (std::vector<std::string>{"app", "app-completion", "app-completion-bash",
                                      "app-completion-fish", "app-completion-powershell",
                                      "app-completion-zsh", "app-grp", "app-grp-leaf"}));
}

// Every page goes through man-db and groff without a warning, passes mandoc's lint without a
// remark (dated, no redundant paragraph macro, short input lines), and reads as the tree says.
TEST(ManPageTest, PagesRenderCleanlyAndSayWhatTheTreeSays) {
  PageTree t;
  testing_support::TempDir dir;
  // Passages are matched as substrings with single spaces between words, so one passage can run
  // from a heading into its text and across line breaks.
  struct Want {
    std::string page;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  } wants[] = {
      {"app",
       {"APP(1) App manual APP(1)", "NAME app - The app", "SYNOPSIS app [flags] app [command]",
        "DESCRIPTION The app does things.",
        ".TH at the start of a line is no request here; 'quotes too, and back\\slashes stay, as "
        "do --flags, ünïcode — and \"quotes\".",
        "A listing keeps its lines: app grp leaf one app grp leaf two",
        "COMMANDS completion Generate the autocompletion script for the specified shell grp A "
        "group second line",
        "OPTIONS -h, --help help for app -s, --server string server URL (\\n is no newline)",
        "FILES ~/.app/config The configuration.", "SEE ALSO app-completion(1), app-grp(1)",
        "app v1.2.3 2026-12-17 APP(1)"},
       {"spooky", "__complete", "OPTIONS INHERITED"}},
      {"app-grp",
       {"NAME app-grp - A group", "SYNOPSIS app grp [flags] app grp [command]",
        "DESCRIPTION A group second line", "COMMANDS leaf Leaf",
        "OPTIONS -h, --help help for grp -o, --out string .output format",
        "OPTIONS INHERITED FROM PARENT COMMANDS -s, --server string",
        "SEE ALSO app(1), app-grp-leaf(1)"},
       {}},
      {"app-grp-leaf",
       {"NAME app-grp-leaf - Leaf", "SYNOPSIS app grp leaf <id> [flags]",
        "OPTIONS --count int how many (default 5) -h, --help help for leaf --label string a "
        "label long enough to take more than one input line, whose words .may 'begin a line and "
        "must not become requests there (default \"x\") --tag strings a tag; repeatable -y, "
        "--yes skip",
        "OPTIONS INHERITED FROM PARENT COMMANDS -o, --out string .output format -s, --server "
        "string server URL",
        "EXAMPLES app grp leaf 42 app grp leaf 43 --yes", "SEE ALSO app-grp(1)"},
       {"--secret", "never shown"}},
  };
  const ManOptions opts = Options();
  // The completion pages have no entry in wants, yet they too must render with status 0, no
  // warnings and no lint remarks.
  for (Command* c : ManPageCommands(*t.root)) {
    base::StringWriter w;
    // An error tests as true, so false means the page was written.
    ASSERT_FALSE(WriteManPage(*c, opts, w));
    const std::string path = dir.file(ManPageName(*c) + ".1");
    testing_support::WriteFile(path, w.str());
    testing_support::RenderedPage page = testing_support::RenderManPage(path);
    EXPECT_EQ(page.status, 0) << path;
    EXPECT_EQ(page.warnings, "") << path;
    EXPECT_EQ(page.lint, "") << path;
    for (const Want& want : wants) {
      if (want.page != ManPageName(*c)) continue;
      for (const std::string& s : want.present) {
        EXPECT_NE(page.text.find(s), std::string::npos) << want.page << " lacks: " << s << "\n"
                                                        << page.text;
      }
      for (const std::string& s : want.absent) {
        EXPECT_EQ(page.text.find(s), std::string::npos) << want.page << " has: " << s;
      }
    }
  }
}

}  // namespace
}  // namespace cli
