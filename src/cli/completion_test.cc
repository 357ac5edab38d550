#include "cli/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {
namespace {

// app (persistent --server/-s)
//   grp (persistent --out/-o with fixed values)
//     leaf <id> (--yes/-y, --count int, --tag repeatable, hidden --secret)
//   spooky (hidden)
struct Tree {
  std::unique_ptr<Command> root = std::make_unique<Command>("app", "The app");
  std::string server, out, secret;
  bool yes = false;
  int64_t count = 0;
  std::vector<std::string> tags;
  std::vector<std::string> hooks;
  base::StringWriter stdout_text;

  Tree() {
    root->PersistentFlags().StringVar(&server, "server", "s", "", "server URL");
    root->persistent_pre_run = [this](Command& c) { hooks.push_back(c.CommandPath()); };
    root->SetOut(&stdout_text);
    auto* grp = root->AddCommand(std::make_unique<Command>("grp", "A group\nsecond line"));
    grp->PersistentFlags().StringVar(&out, "out", "o", "", "output\tformat")->completions = {
        "table", "json", "yaml"};
    auto* leaf = grp->AddCommand(std::make_unique<Command>("leaf <id>", "Leaf"));
    leaf->exact_args = 1;
    leaf->run = [](Command&, const std::vector<std::string>&) { return base::Error(); };
    leaf->LocalFlags().BoolVar(&yes, "yes", "y", false, "skip");
    leaf->LocalFlags().IntVar(&count, "count", "", 0, "how many");
    leaf->LocalFlags().StringSliceVar(&tags, "tag", "t", {}, "a tag");
    leaf->LocalFlags().StringVar(&secret, "secret", "", "", "hidden")->hidden = true;
    root->AddCommand(std::make_unique<Command>("spooky", "Hidden"))->hidden = true;
  }

  // The helper's output for |words|, run the way the scripts run it.
  std::string Complete(std::vector<std::string> words) {
    words.insert(words.begin(), std::string(kCompleteCommandName));
    stdout_text.clear();
    EXPECT_FALSE(root->Execute(words));
    return stdout_text.str();
  }
};

TEST(CompletionTest, Candidates) {
  const std::string leaf_flags =
      "--count\thow many\n--help\thelp for leaf\n-h\thelp for leaf\n--out\toutput format\n"
      "-o\toutput format\n--server\tserver URL\n-s\tserver URL\n--tag\ta tag\n-t\ta tag\n"
      "--yes\tskip\n-y\tskip\n";
  struct Case {
    std::vector<std::string> words;
    std::string want;
  } cases[] = {
      {{""},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "grp\tA group\nhelp\tHelp about any command\n"},
      {{},
       "completion\tGenerate the autocompletion script for the specified shell\n"
       "grp\tA group\nhelp\tHelp about any command\n"},
      {{"g"}, "grp\tA group\n"},
      {{"completion", "z"}, "zsh\tGenerate the autocompletion script for zsh\n"},
      {{"--server", "x", "grp", "l"}, "leaf\tLeaf\n"},
      {{"-s", "x", "grp", "l"}, "leaf\tLeaf\n"},
      {{"--server=x", "grp", "l"}, "leaf\tLeaf\n"},
      {{"nope", ""}, ""},
      {{"grp", "leaf", "-"}, leaf_flags},
      {{"grp", "leaf", "--y"}, "--yes\tskip\n"},
      {{"grp", "leaf", "--"},
       "--count\thow many\n--help\thelp for leaf\n--out\toutput format\n"
       "--server\tserver URL\n--tag\ta tag\n--yes\tskip\n"},
      // Given flags are not offered again, except repeatable ones.
      {{"grp", "leaf", "-y", "--tag", "a", "--t"}, "--tag\ta tag\n"},
      {{"grp", "leaf", "-yt", "a", "--y"}, ""},
      {{"grp", "leaf", "--out", ""}, "table\njson\nyaml\n"},
      {{"grp", "leaf", "-o", "j"}, "json\n"},
      {{"grp", "--out=y"}, "--out=yaml\n"},
      {{"grp", "leaf", "--server", ""}, ":files\n"},
      {{"grp", "leaf", "--count", ""}, ""},
      // A value attached to its shorthand, or after "=", leaves the next word free.
      {{"grp", "-ojson", "l"}, "leaf\tLeaf\n"},
      {{"grp", "--out=json", "l"}, "leaf\tLeaf\n"},
      // After a positional argument or "--" there are no subcommands or flags to offer.
      {{"grp", "leaf", "id", ""}, ""},
      {{"grp", "x", "l"}, ""},
      {{"grp", "leaf", "--", "-"}, ""},
      // "help" completes the command path it takes.
      {{"help", "g"}, "grp\tA group\n"},
      {{"help", "grp", ""}, "leaf\tLeaf\n"},
      {{"help", "grp", "leaf", ""}, ""},
      {{"help", "nope", ""}, ""},
      {{"spooky", "-"},
       "--help\thelp for spooky\n-h\thelp for spooky\n--server\tserver URL\n"
       "-s\tserver URL\n"},
  };
  for (const Case& c : cases) {
    Tree t;
    std::string joined;
    for (const auto& w : c.words) joined += "[" + w + "]";
    EXPECT_EQ(t.Complete(c.words), c.want) << joined;
  }
}

TEST(CompletionTest, HelperIsHiddenAndRunsNoHookOrHelp) {
  Tree t;
  EXPECT_EQ(t.Complete({"--help"}), "--help\thelp for app\n");
  EXPECT_EQ(t.Complete({"grp", "leaf", "--bogus", "x", "--ye"}), "--yes\tskip\n");
  EXPECT_TRUE(t.hooks.empty());
  EXPECT_EQ(t.Complete({"_"}), "");

  t.stdout_text.clear();
  ASSERT_FALSE(t.root->Execute({"--help"}));
  EXPECT_EQ(t.stdout_text.str().find("__complete"), std::string::npos);
  base::Error err = t.root->Execute({"__completf"});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message().find("__complete"), std::string::npos);  // never suggested
}

TEST(CompletionTest, Scripts) {
  Tree t;
  // Each script registers itself for the program's name and asks the helper.
  std::pair<const char*, const char*> registrations[] = {
      {"bash", "complete -F _app app\n"},
      {"zsh", "compdef _app app\n"},
      {"fish", "complete -c app -f -a '(_app)'\n"},
      {"powershell", "-CommandName 'app'"},
  };
  for (auto [shell, registration] : registrations) {
    base::StringWriter w;
    ASSERT_FALSE(WriteCompletionScript(*t.root, shell, w)) << shell;
    EXPECT_NE(w.str().find(registration), std::string::npos) << shell;
    EXPECT_NE(w.str().find(" __complete "), std::string::npos) << shell;
  }
  base::StringWriter w;
  EXPECT_EQ(WriteCompletionScript(*t.root, "tcsh", w).message(), "unsupported shell \"tcsh\"");
  EXPECT_EQ(w.str(), "");
}

}  // namespace
}  // namespace cli
