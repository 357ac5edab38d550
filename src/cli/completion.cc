#include "cli/completion.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "base/utf8.h"
#include "cli/command.h"

namespace cli {
namespace {

// The first line of |text| with every non-printable rune (tabs, escape sequences) made a space,
// so it stays one field of one output line and cannot steer the terminal.
std::string Summary(std::string_view text) {
  text = text.substr(0, text.find('\n'));
  std::string s;
  for (size_t i = 0, width = 0; i < text.size(); i += width) {
    uint32_t r = base::DecodeRune(text.substr(i), &width);
    if (base::IsPrint(r)) {
      s.append(text.substr(i, width));
    } else {
      s.push_back(' ');
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// True when |value| can be inserted into a command line as it is: a shell would not split,
// expand or quote any of its characters. Values a command offers (names from a server) that
// need quoting are left out rather than put on the user's command line.
bool Plain(std::string_view value) {
  if (value.empty()) return false;
  return std::all_of(value.begin(), value.end(), [](char ch) {
    return isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == '_';
  });
}

bool TakesValue(const Flag& f) { return f.no_opt_def_value.empty(); }

// What the words before the cursor leave behind: the command reached, the flags given and
// whether the word under the cursor is a flag's value or a positional argument.
struct Position {
  Command* command;
  std::set<const Flag*> given;
  Flag* awaiting_value = nullptr;  // the previous word was this flag, without its value
  bool after_positional = false;   // a positional argument was given: no more subcommands
  bool after_dashes = false;       // "--" was given: only positional arguments follow
  std::vector<std::string> args;   // the positional arguments given
};

// Notes the flag word |w| ("--name", "--name=v", "-abc", "-ovalue") in |p|. A value given with
// the flag is set on it, so that a command's completer sees it (--server, for one); a value the
// flag rejects is ignored, since completion goes on past a malformed word.
void NoteFlagWord(Position& p, const std::string& w) {
  if (w.starts_with("--")) {
    size_t eq = w.find('=');
    Flag* f =
        p.command->LookupFlag(std::string_view(w).substr(2, eq == std::string::npos ? eq : eq - 2));
    if (!f) return;
    p.given.insert(f);
    if (eq != std::string::npos) {
      (void)f->Set(std::string_view(w).substr(eq + 1));
    } else if (TakesValue(*f)) {
      p.awaiting_value = f;
    }
    return;
  }
  for (size_t i = 1; i < w.size(); i++) {
    Flag* f = p.command->LookupShorthand(w[i]);
    if (!f) return;
    p.given.insert(f);
    if (TakesValue(*f)) {
      if (i + 1 == w.size()) {
        p.awaiting_value = f;
      } else {
        (void)f->Set(std::string_view(w).substr(i + 1));  // the rest of the word is its value
      }
      return;
    }
  }
}

Position Walk(Command& root, const std::vector<std::string>& words) {
  Position p{&root};
  for (size_t i = 0; i + 1 < words.size(); i++) {
    const std::string& w = words[i];
    if (p.awaiting_value) {
      (void)p.awaiting_value->Set(w);  // a rejected value is ignored, as in NoteFlagWord
      p.awaiting_value = nullptr;
    } else if (p.after_dashes) {
      p.after_positional = true;
      p.args.push_back(w);
    } else if (w == "--") {
      p.after_dashes = true;
    } else if (w.size() > 1 && w[0] == '-') {
      NoteFlagWord(p, w);
    } else if (Command* child = p.after_positional ? nullptr : p.command->FindChild(w)) {
      p.command = child;
    } else {
      p.after_positional = true;
      p.args.push_back(w);
    }
  }
  return p;
}

// Every flag the command accepts, sorted by long name, hidden ones left out.
std::vector<const Flag*> AcceptedFlags(Command& c) {
  c.InitHelpFlag();
  std::vector<const Flag*> flags;
  for (const auto& f : c.LocalFlags().flags()) flags.push_back(f.get());
  for (const auto& f : c.PersistentFlags().flags()) flags.push_back(f.get());
  for (const Flag* f : c.InheritedFlags()) flags.push_back(f);
  std::erase_if(flags, [](const Flag* f) { return f->hidden; });
  std::sort(flags.begin(), flags.end(),
            [](const Flag* a, const Flag* b) { return a->name < b->name; });
  return flags;
}

// The answer that asks the shell for file names instead of candidates.
constexpr std::string_view kFiles = ":files\n";

std::vector<Completion> FlagCandidates(const Position& p, const std::string& word) {
  std::vector<Completion> out;
  for (const Flag* f : AcceptedFlags(*p.command)) {
    // A repeatable flag may be given again; any other only once.
    if (p.given.count(f) && f->value->Type() != "stringSlice") continue;
    out.push_back({"--" + f->name, f->usage});
    if (!word.starts_with("--") && !f->shorthand.empty()) {
      out.push_back({"-" + f->shorthand, f->usage});
    }
  }
  return out;
}

std::vector<Completion> SubcommandCandidates(const Command& c) {
  std::vector<Completion> out;
  for (const auto& child : c.Commands()) {
    if (!child->hidden) out.push_back({child->Name(), child->short_desc});
  }
  return out;
}

// Asks |p|'s command for the next positional argument, if it takes one.
void OfferArguments(const Position& p, ArgumentOffers& offers) {
  Command& c = *p.command;
  if (!c.complete_args || (c.exact_args && p.args.size() >= *c.exact_args)) return;
  c.complete_args(c, p.args, offers);
}

// The script texts, with "@NAME@" for the program name and "@FUNC@" for a shell-safe function
// name. Each asks the program for candidates; ":files" means "complete file names".
constexpr std::string_view kBash = R"(# bash completion for @NAME@
@FUNC@() {
    local cur words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur words cword
    else
        cur=${COMP_WORDS[COMP_CWORD]} words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
    fi
    local -a lines
    mapfile -t lines < <("${words[0]}" __complete "${words[@]:1:cword}" 2>/dev/null)
    COMPREPLY=()
    if [[ ${lines[0]} == ":files" ]]; then
        # Of "--name=value" only the value is a file name, and bash replaces only it.
        local value=$cur
        if [[ $cur == --*=* ]]; then value=${cur#*=}; fi
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$value")
        return
    fi
    # Bash replaces only the text after the last '=' or ':' of the word.
    local keep=
    if [[ $cur == *[=:]* ]]; then keep=${cur%"${cur##*[=:]}"}; fi
    local line
    for line in "${lines[@]}"; do
        line=${line%%$'\t'*}
        COMPREPLY+=("${line#"$keep"}")
    done
}
complete -F @FUNC@ @NAME@
)";

constexpr std::string_view kZsh = R"(#compdef @NAME@
# zsh completion for @NAME@
@FUNC@() {
    local -a lines cands
    local line name
    lines=("${(@f)$(${words[1]} __complete "${(@Q)words[2,CURRENT]}" 2>/dev/null)}")
    if [[ ${lines[1]} == ":files" ]]; then
        # Of "--name=value" only the value is a file name.
        [[ $PREFIX == --*=* ]] && compset -P '--[^=]#='
        _files
        return
    fi
    for line in "${lines[@]}"; do
        [[ -n $line ]] || continue
        name=${line%%$'\t'*}
        name=${name//:/\\:}
        if [[ $line == *$'\t'* ]]; then
            cands+=("$name:${line#*$'\t'}")
        else
            cands+=("$name")
        fi
    done
    (( ${#cands} )) && _describe -t values '@NAME@' cands
}
if [[ $funcstack[1] == _@NAME@ ]]; then
    @FUNC@ "$@"
else
    compdef @FUNC@ @NAME@
fi
)";

constexpr std::string_view kFish = R"(# fish completion for @NAME@
function @FUNC@
    set -l tokens (commandline -opc)
    set -l current (commandline -ct)
    set -l lines ($tokens[1] __complete $tokens[2..-1] "$current" 2>/dev/null)
    if test "$lines[1]" = ":files"
        # Of "--name=value" only the value is a file name; the candidates keep the flag.
        if set -l flag (string match -r -- '^--[^=]*=' $current)
            __fish_complete_path (string sub -s (math (string length -- $flag) + 1) -- $current) |
                string replace -r -- '^' $flag
        else
            __fish_complete_path "$current"
        end
        return
    end
    printf '%s\n' $lines
end
complete -c @NAME@ -f -a '(@FUNC@)'
)";

constexpr std::string_view kPowerShell = R"(# powershell completion for @NAME@
Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)
    $elements = @($commandAst.CommandElements | Where-Object { $_.Extent.StartOffset -lt $cursorPosition })
    $words = @($elements | Select-Object -Skip 1 | ForEach-Object { $_.Extent.Text })
    if ($wordToComplete -eq '') { $words += '""' }
    $lines = @(& $elements[0].Extent.Text __complete @words 2>$null)
    if ($lines.Count -gt 0 -and $lines[0] -eq ':files') { return }
    foreach ($line in $lines) {
        $value, $description = $line -split "`t", 2
        if (-not $description) { $description = $value }
        [System.Management.Automation.CompletionResult]::new($value, $value, 'ParameterValue', $description)
    }
}
)";

std::string Fill(std::string_view script, const std::string& name) {
  std::string func = "_" + name;
  for (char& ch : func) {
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  std::string out(script);
  for (auto [key, value] : {std::pair{"@FUNC@", func}, std::pair{"@NAME@", name}}) {
    for (size_t at; (at = out.find(key)) != std::string::npos;) out.replace(at, 6, value);
  }
  return out;
}

}  // namespace

bool ArgumentOffers::Accepts(std::string_view value) const {
  return value.starts_with(word_) && !value.starts_with('-') && Plain(value);
}

std::optional<std::string_view> ArgumentOffers::Offer(std::string_view value,
                                                      std::string_view description) {
  if (!Accepts(value)) return std::nullopt;
  std::string line(value);
  if (std::string summary = Summary(description); !summary.empty()) line += "\t" + summary;
  line += '\n';
  lines_.Append(line);
  return lines_.Tail(line.size()).substr(0, value.size());
}

base::Error WriteCompletions(Command& root, const std::vector<std::string>& words,
                             base::Writer& out) {
  const std::string word = words.empty() ? "" : words.back();
  Position p = Walk(root, words);
  std::vector<Completion> candidates;
  ArgumentOffers offers(word);
  if (p.awaiting_value) {
    if (p.awaiting_value->path_value) return out.Write(kFiles);
    for (const std::string& v : p.awaiting_value->completions) candidates.push_back({v, ""});
  } else if (!p.after_dashes && word.starts_with("--") && word.find('=') != std::string::npos) {
    // "--name=value": the flag's values, each behind the flag.
    size_t eq = word.find('=');
    if (const Flag* f = p.command->LookupFlag(std::string_view(word).substr(2, eq - 2))) {
      if (f->path_value) return out.Write(kFiles);
      for (const std::string& v : f->completions)
        candidates.push_back({word.substr(0, eq + 1) + v, ""});
    }
  } else if (!p.after_dashes && word.starts_with("-")) {
    candidates = FlagCandidates(p, word);
  } else if (p.command->Parent() == &root && p.command->Name() == "help") {
    // "help" takes a command path: complete it as one.
    std::vector<std::string> path = p.args;
    path.push_back(word);
    if (Position q = Walk(root, path); !q.after_positional) {
      candidates = SubcommandCandidates(*q.command);
    }
  } else {
    if (!p.after_positional && !p.after_dashes) candidates = SubcommandCandidates(*p.command);
    OfferArguments(p, offers);
  }
  std::string text;
  for (const Completion& c : candidates) {
    if (!c.value.starts_with(word)) continue;
    std::string description = Summary(c.description);
    text += c.value + (description.empty() ? "" : "\t" + description) + "\n";
  }
  if (base::Error err = out.Write(text)) return err;
  for (const std::string& block : offers.lines().blocks()) {
    if (base::Error err = out.Write(block)) return err;
  }
  return base::Error();
}

std::unique_ptr<Command> NewCompleteCommand() {
  auto c = std::make_unique<Command>(std::string(kCompleteCommandName) + " [words...]",
                                     "Print the completion candidates of a command line");
  c->hidden = true;
  c->run = [](Command& self, const std::vector<std::string>& words) {
    return WriteCompletions(*self.Root(), words, self.OutOrStdout());
  };
  return c;
}

base::Error WriteCompletionScript(Command& root, std::string_view shell, base::Writer& out) {
  std::string_view script = shell == "bash"         ? kBash
                            : shell == "zsh"        ? kZsh
                            : shell == "fish"       ? kFish
                            : shell == "powershell" ? kPowerShell
                                                    : std::string_view();
  if (script.empty()) return base::errorf("unsupported shell \"" + std::string(shell) + "\"");
  return out.Write(Fill(script, root.Name()));
}

}  // namespace cli
