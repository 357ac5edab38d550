#!/usr/bin/env bash
# Sources each completion script in its real shell and asks for candidates.
# Usage: shells_test.sh <path to oxlen-console>
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The scripts call the program by the name typed; make that name find the binary under test.
mkdir -p "$work/bin" "$work/home"
ln -s "$bin" "$work/bin/oxlen-console"
export PATH="$work/bin:$PATH" HOME="$work/home" OXLEN_CONFIG="$work/home/config.yaml"
for shell in bash zsh fish; do
  oxlen-console completion "$shell" >"$work/script.$shell" || { echo "FAIL: completion $shell"; exit 1; }
done
: >"$work/somefile.yaml"

failures=0
# check <shell> <line being completed> <expected candidates, one per line, in order>
check() {
  local shell=$1 line=$2 want=$3 got
  got=$(cd "$work" && "complete_$shell" "$line" 2>&1)
  if [[ $got == "$want" ]]; then
    echo "ok   $shell: '$line'"
  else
    echo "FAIL $shell: '$line'"
    echo "  want: $(printf '%q' "$want")"
    echo "  got:  $(printf '%q' "$got")"
    failures=$((failures + 1))
  fi
}

# bash: split the line as readline does, set COMP_* and call the function bash-completion uses.
complete_bash() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_LINE=$2 COMP_POINT=${#2}
    read -ra COMP_WORDS <<<"$2"
    [[ $2 == *" " ]] && COMP_WORDS+=("")
    # readline makes "=" a word of its own
    words=(); for w in "${COMP_WORDS[@]}"; do
      if [[ $w == --*=* ]]; then words+=("${w%%=*}" "=" "${w#*=}"); else words+=("$w"); fi
    done
    COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
    spec=$(complete -p oxlen-console) && fn=${spec#*-F } && fn=${fn%% *}
    "$fn" oxlen-console "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$work/script.bash" "$1"
}

# zsh: the real completion system, driven through a pseudo-terminal, with the matches listed
# one per line instead of inserted. The widget prints an end marker once the completion is over,
# and the reading waits for that marker, however long a loaded machine takes (the test's time
# limit ends a hang). The marker is built from two quoted halves, so the echo of its definition
# never matches it.
complete_zsh() {
  zsh -f -c '
    zmodload zsh/zpty
    zpty z zsh -f -i
    zpty -w z "PS1=; PROMPT=; RPROMPT=; unsetopt zle_bracketed_paste"
    zpty -w z "autoload -U compinit; compinit -u -D"
    zpty -w z "source ${(q)1}"
    zpty -w z "zstyle \":completion:*\" list-grouped false"
    zpty -w z "comptest() { compadd() { builtin compadd -O __m \"\$@\"; print -rl -- \"<<\" \${__m} \">>\" >/dev/tty; builtin compadd \"\$@\" } }"
    zpty -w z "zstyle \":completion:*\" insert-tab false"
    zpty -w z "_show() { comptest; _main_complete; unfunction compadd; print -r -- \"==DO\"\"NE==\" >/dev/tty }; zle -C show complete-word _show; bindkey \"^T\" show"
    zpty -w z "echo READY"
    zpty -r z line "*READY*"; zpty -r z line "*READY*"
    zpty -w -n z "$2"$'"'"'\x14'"'"'
    zpty -r z out "*==DONE==*"
    zpty -d z
    print -r -- "${out%%==DONE==*}"' _ "$work/script.zsh" "$1" | tr -d '\r' | awk '
      /<</ {on=1; next} />>/ {on=0; next} on && NF {seen[$0]++ || order[n++]=$0}
      END {for (i = 0; i < n; i++) print order[i]}'
}

complete_fish() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$work/script.fish" "$1"
}

check bash "oxlen-console dom" "domain"
check bash "oxlen-console " $'auth\ncompletion\ndomain\nhelp\nllms\nupgrade\nversion'
check bash "oxlen-console domain l" $'list\nlogs'
check bash "oxlen-console domain logs x --f" "--follow"
check bash "oxlen-console domain logs x -" $'--container\n-c\n--follow\n-f\n--help\n-h\n--output\n-o\n--previous\n--server\n-s\n--since\n--tail'
check bash "oxlen-console domain list --output " $'table\njson\nyaml'
check bash "oxlen-console domain list -o y" "yaml"
check bash "oxlen-console domain list --output=j" "json"
check bash "oxlen-console completion f" "fish"
check bash "oxlen-console domain deploy x --from-file some" "somefile.yaml"
check bash "oxlen-console __comp" ""

check fish "oxlen-console dom" $'domain\tManage DomainDeployment resources'
check fish "oxlen-console domain l" $'list\tList all domains\nlogs\tPrint a domain\'s container logs'
check fish "oxlen-console domain logs x --f" $'--follow\tstream logs live (Ctrl-C to stop)'
check fish "oxlen-console domain list --output " $'json\ntable\nyaml'
check fish "oxlen-console domain list --output=y" "--output=yaml"
check fish "oxlen-console completion p" $'powershell\tGenerate the autocompletion script for powershell'
check fish "oxlen-console domain deploy x -f some" "somefile.yaml"
check fish "oxlen-console __comp" ""

check zsh "oxlen-console dom" "domain"
check zsh "oxlen-console domain l" $'list\nlogs'
check zsh "oxlen-console domain logs x --f" "--follow"
check zsh "oxlen-console domain list --output " $'table\njson\nyaml'
check zsh "oxlen-console completion z" "zsh"
check zsh "oxlen-console domain deploy x --from-file some" "somefile.yaml"
check zsh "oxlen-console domain logs x --t" "--tail"
check zsh "oxlen-console --server x v" "version"
check zsh "oxlen-console __comp" ""

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all completion checks passed"
