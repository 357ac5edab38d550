/*
 * Runs a small command tree through building, lookup, dispatch and help. CommandTree wires the
 * hook and the handlers to append to one calls list and points the root's streams at string
 * writers, so a test can compare what ran, in which order, and what was printed. Execute changes
 * the tree by adding the default commands and help flags and by setting bound values, so tests
 * start from a fresh tree. The edit distance behind suggestions is checked apart from the tree.
 */
#include "cli/command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/help.h"
#include "cli/suggestions.h"

namespace cli {
namespace {

// app (persistent --server/-s)
//   grp (persistent --out/-o)
//     leaf <id> (--yes/-y, hidden --secret; exactly 1 arg)
//     zeta (no flags)
//   solo (flags kept out of its usage line)
struct CommandTree {
  // The root owns the other commands, so the raw pointers below are valid only while it lives.
  // Flags, the hook and the handlers keep the addresses of this object's members, so a tree must
  // stay where it was built.
  std::unique_ptr<Command> root = std::make_unique<Command>("app", "The app", "App long text.\n");
  Command *grp, *leaf, *zeta, *solo;
  std::string server, out, secret;
  bool yes = false;
  std::vector<std::string> calls;  // "hook:<path>", "run:<path>:<args>"
  base::StringWriter stdout_text, stderr_text;

  CommandTree() {
    root->PersistentFlags().StringVar(&server, "server", "s", "", "server URL");
    root->persistent_pre_run = [this](Command& c) { calls.push_back("hook:" + c.CommandPath()); };
    root->SetOut(&stdout_text);
    root->SetErr(&stderr_text);
    // solo goes in before grp, and zeta before leaf, so that TreeShape can tell sorted order from
    // insertion order.
    solo = root->AddCommand(std::make_unique<Command>("solo", "Solo command"));
    grp = root->AddCommand(std::make_unique<Command>("grp", "A group"));
    grp->PersistentFlags().StringVar(&out, "out", "o", "table", "output format");
    zeta = grp->AddCommand(std::make_unique<Command>("zeta", "Zeta"));
    leaf = grp->AddCommand(std::make_unique<Command>("leaf <id>", "Leaf"));
    leaf->exact_args = 1;
    leaf->LocalFlags().BoolVar(&yes, "yes", "y", false, "skip");
    leaf->LocalFlags().StringVar(&secret, "secret", "", "", "hidden")->hidden = true;
    // solo also gets a visible local flag, so only this switch keeps " [flags]" off its usage
    // line.
    solo->disable_flags_in_use_line = true;
    solo->LocalFlags().BoolVar(&yes, "force", "", false, "force");
    // grp and the root get no handler, which makes running them show help.
    for (Command* c : {leaf, zeta, solo}) {
      c->run = [this](Command& self, const std::vector<std::string>& args) {
        std::string line = "run:" + self.CommandPath() + ":";
        for (const auto& a : args) line += a + ";";
        calls.push_back(line);
        // A default Error means success: it tests false and its message is empty.
        return base::Error();
      };
    }
  }
};

std::vector<std::string> Names(const Command& c) {
  std::vector<std::string> out;
  for (const auto& child : c.Commands()) out.push_back(child->Name());
  return out;
}

TEST(Command, TreeShape) {
  CommandTree t;
  EXPECT_EQ(Names(*t.root), (std::vector<std::string>{"grp", "solo"}));
  EXPECT_EQ(Names(*t.grp), (std::vector<std::string>{"leaf", "zeta"}));
  EXPECT_EQ(t.leaf->Name(), "leaf");
  EXPECT_EQ(t.leaf->CommandPath(), "app grp leaf");
  EXPECT_EQ(t.leaf->Root(), t.root.get());
  EXPECT_EQ(t.grp->FindChild("leaf"), t.leaf);
  EXPECT_EQ(t.grp->FindChild("lea"), nullptr);
}

TEST(Command, UseLine) {
  CommandTree t;
  EXPECT_EQ(t.root->UseLine(), "app");  // persistent flags do not count
  EXPECT_EQ(t.grp->UseLine(), "app grp");
  EXPECT_EQ(t.zeta->UseLine(), "app grp zeta");
  EXPECT_EQ(t.leaf->UseLine(), "app grp leaf <id> [flags]");
  EXPECT_EQ(t.solo->UseLine(), "app solo");  // flags disabled in the line
  t.zeta->use = "zeta [flags] <x>";
  // zeta now has a visible local flag, so only the "[flags]" already in its text prevents a second
  // one.
  t.zeta->LocalFlags().BoolVar(&t.yes, "all", "", false, "all");
  EXPECT_EQ(t.zeta->UseLine(), "app grp zeta [flags] <x>");  // never twice
  Command bare("bare");
  bool hidden_value;
  bare.LocalFlags().BoolVar(&hidden_value, "h2", "", false, "")->hidden = true;
  EXPECT_EQ(bare.UseLine(), "bare");  // hidden flags do not count
}

TEST(Command, FlagLookupAsTheCommandSeesIt) {
  CommandTree t;
  std::string shadow;
  // Same long name as the root's flag but no shorthand, so the two lookups below part ways.
  t.grp->PersistentFlags().StringVar(&shadow, "server", "", "", "group's own server");
  EXPECT_EQ(t.leaf->LookupFlag("yes"), t.leaf->LocalFlags().Lookup("yes"));
  EXPECT_EQ(t.leaf->LookupFlag("out"), t.grp->PersistentFlags().Lookup("out"));
  // The nearest ancestor's persistent flag wins.
  EXPECT_EQ(t.leaf->LookupFlag("server"), t.grp->PersistentFlags().Lookup("server"));
  // The group's flag has no shorthand, so the search for s climbs on to the root's flag, although
  // its long name is shadowed.
  EXPECT_EQ(t.leaf->LookupShorthand('s'), t.root->PersistentFlags().Lookup("server"));
  EXPECT_EQ(t.solo->LookupFlag("out"), nullptr);
  std::vector<std::string> inherited;
  // The usage text tells the two server flags apart: grp is visited first, so the root's one is
  // dropped as already seen.
  for (Flag* f : t.leaf->InheritedFlags()) inherited.push_back(f->name + ":" + f->usage);
  EXPECT_EQ(inherited,
            (std::vector<std::string>{"out:output format", "server:group's own server"}));
  EXPECT_TRUE(t.root->InheritedFlags().empty());
}

TEST(Command, StreamsAndContextFallBackToTheParent) {
  CommandTree t;
  EXPECT_EQ(&t.leaf->OutOrStdout(), &t.stdout_text);
  EXPECT_EQ(&t.leaf->ErrOrStderr(), &t.stderr_text);
  base::StringWriter own;
  // A stream set on leaf serves leaf alone; its sibling zeta still climbs through grp to the root.
  t.leaf->SetOut(&own);
  EXPECT_EQ(&t.leaf->OutOrStdout(), &own);
  EXPECT_EQ(&t.zeta->OutOrStdout(), &t.stdout_text);
  base::StringReader in("x");
  t.root->SetIn(&in);
  EXPECT_EQ(&t.leaf->InOrStdin(), &in);
  base::Context cancelled = base::Context().WithCancel();
  cancelled.Cancel();
  // No command has a context yet, so leaf gets the background one, which the cancelled context
  // does not touch.
  EXPECT_FALSE(t.leaf->Context().Done());
  t.root->SetContext(cancelled);
  EXPECT_TRUE(t.leaf->Context().Done());
}

TEST(Command, ExecuteOrder) {
  // An empty err means success, and empty calls mean that neither the hook nor a handler ran. In
  // the second case -s takes u as its value, so u is not looked up as a command. "leaf a -h" stops
  // at help before the hook. "grp nope" is no error, because unknown words are rejected only at
  // the root; grp has no handler, so its help is shown.
  struct Case {
    std::vector<std::string> args;
    std::string err;
    std::vector<std::string> calls;
  } cases[] = {
      {{"grp", "leaf", "a", "-y"}, "", {"hook:app grp leaf", "run:app grp leaf:a;"}},
      {{"-s", "u", "grp", "-o", "j", "zeta", "p", "q"},
       "",
       {"hook:app grp zeta", "run:app grp zeta:p;q;"}},
      {{"grp", "leaf"}, "accepts 1 arg(s), received 0", {}},
      {{"grp", "leaf", "--nope"}, "unknown flag: --nope", {}},
      {{"grp", "leaf", "a", "-h"}, "", {}},
      {{"grp", "nope"}, "", {}},
      {{"gpr"}, "unknown command \"gpr\" for \"app\"\n\nDid you mean this?\n\tgrp\n", {}},
      {{"so"}, "unknown command \"so\" for \"app\"\n\nDid you mean this?\n\tsolo\n", {}},
      {{"solo", "--force", "x"}, "", {"hook:app solo", "run:app solo:x;"}},
  };
  for (const auto& c : cases) {
    // A new tree for each case, since calls and the bound flag values would carry over.
    CommandTree t;
    EXPECT_EQ(t.root->Execute(c.args).message(), c.err);
    EXPECT_EQ(t.calls, c.calls);
  }
}

TEST(Command, ExecuteFromAChildRunsFromTheRoot) {
  CommandTree t;
  // zeta is no child of leaf, so the words can only resolve from the root.
  ASSERT_FALSE(t.leaf->Execute({"grp", "zeta"}));
  EXPECT_EQ(t.calls, (std::vector<std::string>{"hook:app grp zeta", "run:app grp zeta:"}));
}

TEST(Command, NearestHookRuns) {
  CommandTree t;
  // The hook is handed the command being run, so it records zeta, not grp. The climb stops at the
  // first hook found, which leaves the root's one out.
  t.grp->persistent_pre_run = [&](Command& c) { t.calls.push_back("grp-hook:" + c.Name()); };
  ASSERT_FALSE(t.root->Execute({"grp", "zeta"}));
  EXPECT_EQ(t.calls, (std::vector<std::string>{"grp-hook:zeta", "run:app grp zeta:"}));
}

TEST(Command, Help) {
  CommandTree t;
  // leaf needs one argument and gets none, yet this succeeds: help is handled before the argument
  // count is checked.
  ASSERT_FALSE(t.root->Execute({"grp", "leaf", "--help"}));
  // The hidden --secret is left out, and the flags from grp and the root appear as global ones. A
  // default is shown for out, but not for server, whose default is empty.
  EXPECT_EQ(t.stdout_text.str(),
            "Leaf\n"
            "\n"
            "Usage:\n"
            "  app grp leaf <id> [flags]\n"
            "\n"
            "Flags:\n"
            "  -h, --help   help for leaf\n"
            "  -y, --yes    skip\n"
            "\n"
            "Global Flags:\n"
            "  -o, --out string      output format (default \"table\")\n"
            "  -s, --server string   server URL\n");
}

TEST(Command, GroupHelp) {
  CommandTree t;
  // With no words Find returns the root itself, and a command without a handler shows its help.
  // Execute has by then added the default commands, so completion and help are in the listing, and
  // the new help flag brings the "app [flags]" line.
  ASSERT_FALSE(t.root->Execute({}));
  EXPECT_EQ(t.stdout_text.str(),
            "App long text.\n"
            "\n"
            "Usage:\n"
            "  app [flags]\n"
            "  app [command]\n"
            "\n"
            "Available Commands:\n"
            "  completion  Generate the autocompletion script for the specified shell\n"
            "  grp         A group\n"
            "  help        Help about any command\n"
            "  solo        Solo command\n"
            "\n"
            "Flags:\n"
            "  -h, --help            help for app\n"
            "  -s, --server string   server URL\n"
            "\n"
            "Use \"app [command] --help\" for more information about a command.\n");
  EXPECT_TRUE(t.calls.empty());
}

TEST(Command, HelpCommand) {
  {
    CommandTree t;
    ASSERT_FALSE(t.root->Execute({"help", "grp", "zeta"}));
    base::StringWriter want;
    // Rendered from the tree that has just run, where RunHelp has already given zeta its help
    // flag.
    ASSERT_FALSE(WriteHelp(*t.zeta, want));
    EXPECT_EQ(t.stdout_text.str(), want.str());
    EXPECT_NE(want.str().find("help for zeta"), std::string::npos);
    // The command that ran is help, so the hook sees help and not the topic.
    EXPECT_EQ(t.calls, (std::vector<std::string>{"hook:app help"}));
  }
  {
    CommandTree t;
    // "x`y" holds a backquote and so falls back to double quotes, while nope fits in backquotes.
    // The lookup fails at the first word, but the message lists both.
    ASSERT_FALSE(t.root->Execute({"help", "x`y", "nope"}));
    // The expected usage is written after the run, so it includes the commands that Execute added.
    base::StringWriter usage;
    ASSERT_FALSE(WriteUsage(*t.root, usage));
    EXPECT_EQ(t.stderr_text.str(), "Unknown help topic [\"x`y\" `nope`]\n" + usage.str());
    EXPECT_EQ(t.stdout_text.str(), "");
  }
}

TEST(Command, CompletionCommands) {
  CommandTree t;
  ASSERT_FALSE(t.root->Execute({"completion", "zsh"}));
  // Only the presence of a script is checked, not its text.
  EXPECT_NE(t.stdout_text.str(), "");
  Command* completion = t.root->FindChild("completion");
  ASSERT_NE(completion, nullptr);
  // The shells are added as bash, zsh, fish, powershell; AddCommand sorts them.
  EXPECT_EQ(Names(*completion), (std::vector<std::string>{"bash", "fish", "powershell", "zsh"}));
  // The help command is never suggested or counted as available.
  EXPECT_FALSE(t.root->FindChild("help")->IsAvailableCommand());
}

TEST(Suggestions, Distance) {
  // Case is ignored, so Domain and domain are 0 apart. Swapped letters cost two edits, as in auht
  // and auth. kitten to sitting takes 3: k to s, e to i, and an added g.
  struct Case {
    const char* a;
    const char* b;
    size_t d;
  } cases[] = {{"", "", 0},
               {"", "abc", 3},
               {"abc", "", 3},
               {"Domain", "domain", 0},
               {"auht", "auth", 2},
               {"kitten", "sitting", 3},
               {"versions", "version", 1}};
  for (const auto& c : cases) EXPECT_EQ(FoldedLevenshtein(c.a, c.b), c.d) << c.a << "/" << c.b;
}

}  // namespace
}  // namespace cli
