/*
 * Builds the help command and the completion group, whose children each write one shell's script.
 * The handlers climb from the command they are given to the root, so they work on the whole tree
 * they were added to. Help resolves its topic with the same Find that dispatch uses.
 */
#include "cli/builtin_commands.h"

#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/command.h"
#include "cli/completion.h"
#include "cli/help.h"

namespace cli {
namespace {

// A word in backquotes when it can stand in them, else in double quotes with escapes.
std::string BackQuote(std::string_view s) {
  bool plain = base::ValidUTF8(s) && s.find("\xEF\xBB\xBF") == std::string_view::npos;
  // The bytes are read as unsigned: where char is signed, those from 0x80 up would be negative and
  // pass for control characters.
  for (unsigned char c : s) {
    if (c == '`' || c == 0x7F || (c < ' ' && c != '\t')) plain = false;
  }
  return plain ? "`" + std::string(s) + "`" : base::GoQuote(s);
}

base::Error RunHelp(Command& c, const std::vector<std::string>& args) {
  Command* root = c.Root();
  auto found = root->Find(args);
  // Find rejects an unknown word only at the root, so "help grp nope" shows the help of grp.
  if (!found.ok()) {
    std::string topics;
    for (size_t i = 0; i < args.size(); i++) topics += (i ? " " : "") + BackQuote(args[i]);
    base::Writer& err = c.ErrOrStderr();
    if (base::Error e = err.Write("Unknown help topic [" + topics + "]\n")) return e;
    return WriteUsage(*root, err);
  }
  Command* topic = found->first;
  // Dispatch adds the help flag only to the command it runs, which is help itself, so the topic
  // gets its own here.
  topic->InitHelpFlag();
  return topic->Help();
}

std::unique_ptr<Command> NewShellCommand(std::string shell) {
  auto c = std::make_unique<Command>(shell, "Generate the autocompletion script for " + shell);
  // shell is captured by value because the handler outlives this call.
  c->run = [shell](Command& self, const std::vector<std::string>&) {
    return WriteCompletionScript(*self.Root(), shell, self.OutOrStdout());
  };
  return c;
}

}  // namespace

std::unique_ptr<Command> NewHelpCommand() {
  auto c = std::make_unique<Command>("help [command]", "Help about any command");
  c->long_desc = "Help provides help for any command in the application.";
  c->run = RunHelp;
  return c;
}

std::unique_ptr<Command> NewCompletionCommand() {
  auto c = std::make_unique<Command>("completion",
                                     "Generate the autocompletion script for the specified shell");
  for (const char* shell : {"bash", "zsh", "fish", "powershell"}) {
    c->AddCommand(NewShellCommand(shell));
  }
  return c;
}

}  // namespace cli
