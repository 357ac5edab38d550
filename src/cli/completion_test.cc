#include "cli/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command.h"

namespace cli {
namespace {

// app (persistent --server/-s)
//   grp (persistent --out/-o with fixed values)
//     leaf <id> (--yes/-y, --count int, --tag repeatable, --file/-F path, hidden --secret)
//   spooky (hidden)
struct CompletionTree {
  std::unique_ptr<Command> root = std::make_unique<Command>("app", "The app");
  Command* leaf = nullptr;
  std::string server, out, secret, file;
  bool yes = false;
  int64_t count = 0;
  std::vector<std::string> tags;
  std::vector<std::string> hooks;
  base::StringWriter stdout_text;

  CompletionTree() {
    root->PersistentFlags().StringVar(&server, "server", "s", "", "server URL");
    root->persistent_pre_run = [this](Command& c) { hooks.push_back(c.CommandPath()); };
    root->SetOut(&stdout_text);
    auto* grp = root->AddCommand(std::make_unique<Command>("grp", "A group\nsecond line"));
    grp->PersistentFlags().StringVar(&out, "out", "o", "", "output\tformat")->completions = {
        "table", "json", "yaml"};
    leaf = grp->AddCommand(std::make_unique<Command>("leaf <id>", "Leaf"));
    leaf->exact_args = 1;
    leaf->run = [](Command&, const std::vector<std::string>&) { return base::Error(); };
    leaf->LocalFlags().BoolVar(&yes, "yes", "y", false, "skip");
    leaf->LocalFlags().IntVar(&count, "count", "", 0, "how many");
    leaf->LocalFlags().StringSliceVar(&tags, "tag", "t", {}, "a tag");
    leaf->LocalFlags().StringVar(&file, "file", "F", "", "a file")->path_value = true;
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
      "--count\thow many\n--file\ta file\n-F\ta file\n--help\thelp for leaf\n-h\thelp for leaf\n"
      "--out\toutput format\n"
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
       "--count\thow many\n--file\ta file\n--help\thelp for leaf\n--out\toutput format\n"
       "--server\tserver URL\n--tag\ta tag\n--yes\tskip\n"},
      // Given flags are not offered again, except repeatable ones.
      {{"grp", "leaf", "-y", "--tag", "a", "--t"}, "--tag\ta tag\n"},
      {{"grp", "leaf", "-yt", "a", "--y"}, ""},
      {{"grp", "leaf", "--out", ""}, "table\njson\nyaml\n"},
      {{"grp", "leaf", "-o", "j"}, "json\n"},
      {{"grp", "--out=y"}, "--out=yaml\n"},
      // File names only where the value is a file; nothing for other free text.
      {{"grp", "leaf", "--file", ""}, ":files\n"},
      {{"grp", "leaf", "-F", ""}, ":files\n"},
      {{"grp", "leaf", "--file=x"}, ":files\n"},
      {{"grp", "leaf", "--server", ""}, ""},
      {{"grp", "leaf", "--server=x"}, ""},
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
    CompletionTree t;
    std::string joined;
    for (const auto& w : c.words) joined += "[" + w + "]";
    EXPECT_EQ(t.Complete(c.words), c.want) << joined;
  }
}

// A command's completer offers its positional arguments: only where one is still due, with the
// flags given before it already set, and never a value that a shell would have to quote, one
// that would read as a flag, or a description that could steer the terminal.
TEST(CompletionTest, ArgumentValuesFromTheCommand) {
  struct Case {
    std::vector<std::string> words;
    std::string want;
    std::string server_seen;  // "-": the completer is not asked
  } cases[] = {
      {{"grp", "leaf", ""}, "a1\tweb (demo, Running)\na2\tevil ]0;pwn  name x\nok.v-1_2\n", ""},
      {{"grp", "leaf", "a"}, "a1\tweb (demo, Running)\na2\tevil ]0;pwn  name x\n", ""},
      {{"grp", "leaf", "--", ""},
       "a1\tweb (demo, Running)\na2\tevil ]0;pwn  name x\nok.v-1_2\n",
       ""},
      {{"--server", "http://a", "grp", "leaf", "o"}, "ok.v-1_2\n", "http://a"},
      {{"grp", "-shttp://b", "leaf", "-y", "o"}, "ok.v-1_2\n", "http://b"},
      {{"grp", "leaf", "--server=http://c", "o"}, "ok.v-1_2\n", "http://c"},
      // Nothing is due: the completer is not asked (it may be slow).
      {{"grp", "leaf", "a1", ""}, "", "-"},
      {{"grp", "leaf", "--y"}, "--yes\tskip\n", "-"},
      {{"grp", "leaf", "--count", ""}, "", "-"},
      {{"grp", "leaf", "--file", ""}, ":files\n", "-"},
  };
  for (const Case& c : cases) {
    CompletionTree t;
    std::string server_seen = "-";
    std::vector<std::string> args_seen;
    t.leaf->complete_args = [&](Command& self, const std::vector<std::string>& args,
                                ArgumentOffers& offers) {
      server_seen = self.LookupFlag("server")->value->Get().as_string();
      args_seen = args;
      for (const auto& [value, description] : std::vector<Completion>{
               {"a1", "web (demo, Running)"},
               {"a2", "evil\x1b]0;pwn\x07 name\tx\nsecond line"},
               {"a3$(touch x)", "needs quoting"},
               {"a4 b", "needs quoting"},
               {"a5\xc2\x9b", "a C1 control"},
               {"", "empty"},
               {"-y", "reads as a flag"},
               {"--yes", "reads as a flag"},
               {"-", "reads as standard input"},
               {"ok.v-1_2", ""},
           }) {
        offers.Offer(value, description);
      }
    };
    std::string joined;
    for (const auto& w : c.words) joined += "[" + w + "]";
    EXPECT_EQ(t.Complete(c.words), c.want) << joined;
    EXPECT_EQ(server_seen, c.server_seen) << joined;
    if (server_seen != "-") {
      EXPECT_TRUE(args_seen.empty()) << joined;
    }
  }
}

TEST(CompletionTest, HelperIsHiddenAndRunsNoHookOrHelp) {
  CompletionTree t;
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
  CompletionTree t;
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
