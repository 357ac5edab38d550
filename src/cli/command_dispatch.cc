// Command's dispatch of one invocation (declared in command.h): finding the command, parsing its
// flags, help, the argument rule, the pre-run hook and the handler, in that order.
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/builtin_commands.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "cli/help.h"
#include "cli/suggestions.h"

namespace cli {
namespace {

// True when |word| is a flag that needs a value, so the next word belongs to it rather than
// naming a command. Unknown flags count as needing one (the help flag is unknown here too).
bool TakesNextWord(const Command& c, const std::string& word) {
  if (word.find('=') != std::string::npos) return false;
  if (word.starts_with("--")) {
    const Flag* f = c.LookupFlag(std::string_view(word).substr(2));
    return !f || f->no_opt_def_value.empty();
  }
  if (word.size() == 2 && word[0] == '-') {
    const Flag* f = c.LookupShorthand(word[1]);
    return !f || f->no_opt_def_value.empty();
  }
  return false;
}

// Where in |args| the words that may name commands stand: flags and their values left out,
// nothing after "--".
std::vector<size_t> CommandWordPositions(const std::vector<std::string>& args, const Command& c) {
  std::vector<size_t> positions;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& s = args[i];
    if (s == "--") break;
    if (TakesNextWord(c, s)) {
      i++;
      continue;
    }
    if (!s.empty() && s[0] != '-') positions.push_back(i);
  }
  return positions;
}

}  // namespace

base::Result<std::pair<Command*, std::vector<std::string>>> Command::Find(
    const std::vector<std::string>& args) {
  Command* c = this;
  std::vector<std::string> rest = args;
  for (;;) {
    std::vector<size_t> words = CommandWordPositions(rest, *c);
    if (words.empty()) break;
    Command* next = c->FindChild(rest[words[0]]);
    if (!next) break;
    rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(words[0]));
    c = next;
  }
  if (!c->exact_args && !c->children_.empty() && !c->parent_) {
    std::vector<size_t> words = CommandWordPositions(rest, *c);
    if (!words.empty()) {
      const std::string& word = rest[words[0]];
      return base::errorf("unknown command " + base::GoQuote(word) + " for " +
                          base::GoQuote(c->CommandPath()) + SuggestionsFor(*c, word));
    }
  }
  return std::make_pair(c, std::move(rest));
}

void Command::InitDefaultCommands() {
  if (children_.empty()) return;
  if (!FindChild("help")) {
    auto help = NewHelpCommand();
    help->help_command_ = true;
    help->long_desc += "\nSimply type " + Name() + " help [path to command] for full details.";
    AddCommand(std::move(help));
  }
  if (!FindChild("completion")) {
    auto completion = NewCompletionCommand();
    completion->long_desc = "Generate the autocompletion script for " + Name() +
                            " for the specified shell.\nSee each sub-command's help for details "
                            "on how to use the generated script.";
    AddCommand(std::move(completion));
  }
  if (!FindChild(kCompleteCommandName)) AddCommand(NewCompleteCommand());
}

base::Error Command::Execute(const std::vector<std::string>& args) {
  if (parent_) return Root()->Execute(args);
  InitDefaultCommands();
  // The completion helper takes the words being completed as they are, runs at every TAB and
  // must stay quiet: no flag parsing, no help and no pre-run hook.
  if (!args.empty() && args[0] == kCompleteCommandName) {
    Command* helper = FindChild(kCompleteCommandName);
    return helper->run(*helper, std::vector<std::string>(args.begin() + 1, args.end()));
  }
  auto found = Find(args);
  if (!found.ok()) return found.error();
  return found->first->ExecuteFound(found->second);
}

base::Error Command::ExecuteFound(const std::vector<std::string>& args) {
  InitHelpFlag();
  FlagResolver resolver{[this](std::string_view n) { return LookupFlag(n); },
                        [this](char c) { return LookupShorthand(c); }};
  std::vector<std::string> positionals;
  if (base::Error err = ParseFlags(args, resolver, &positionals)) return err;
  const Flag* help = LookupFlag("help");
  if ((help && help->value->Type() == "bool" && help->value->Get().as_bool()) || !Runnable()) {
    return Help();
  }
  if (exact_args && positionals.size() != *exact_args) {
    return base::errorf("accepts " + std::to_string(*exact_args) + " arg(s), received " +
                        std::to_string(positionals.size()));
  }
  for (Command* p = this; p; p = p->parent_) {
    if (p->persistent_pre_run) {
      p->persistent_pre_run(*this);
      break;
    }
  }
  return run(*this, positionals);
}

base::Error Command::Help() { return WriteHelp(*this, OutOrStdout()); }

}  // namespace cli
