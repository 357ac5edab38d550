#!/usr/bin/env bash
# Sources each completion script in its real shell and asks for candidates, also for values that
# the program asks the stand-in console for, and of a console that never answers.
# Usage: shells_test.sh <oxlen-console> <oxlen-console-dev> <silent server>
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
dev_bin=$2
silent_bin=$3
work=$(mktemp -d)
server_pids=()
cleanup() {
  local pid
  for pid in "${server_pids[@]}"; do
    if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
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

# ---- values that only the console knows ---------------------------------------------------------

# start_server NAME PROGRAM ARGS...: starts a loopback server that prints "listening on URL" as
# its first line and sets URL to that address.
start_server() {
  local name=$1 line=
  shift
  "$@" >"$work/$name.out" 2>"$work/$name.err" &
  server_pids+=($!)
  for _ in $(seq 300); do
    [[ -s $work/$name.out ]] && break
    kill -0 "${server_pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  read -r line <"$work/$name.out"
  if [[ ! $line =~ ^listening\ on\ (http://127\.0\.0\.1:[0-9]+)$ ]]; then
    echo "FAIL: $name did not start: \"$line\""
    cat "$work/$name.err"
    exit 1
  fi
  URL=${BASH_REMATCH[1]}
}

# Two domains on the stand-in console, which keeps them Pending for the length of the test. The
# helper waits for its answers as long as a loaded machine needs.
export OXLEN_COMPLETION_TIMEOUT_MS=600000
start_server dev "$dev_bin" --listen 127.0.0.1:0 --auto-approve 1 --ready-after 3600
oxlen-console --server "$URL" auth login </dev/null >"$work/login.out" 2>&1 ||
  { echo "FAIL: auth login"; cat "$work/login.out"; exit 1; }
oxlen-console domain deploy web --image nginx:1.27 --namespace demo >/dev/null &&
  oxlen-console domain deploy api --image api:2 --namespace demo >/dev/null ||
  { echo "FAIL: deploy"; exit 1; }
mapfile -t ids < <(oxlen-console domain list | awk 'NR > 1 { print $1 }')
((${#ids[@]} == 2)) || { echo "FAIL: domain list gave ${#ids[@]} ids"; exit 1; }
web=${ids[0]} api=${ids[1]}

check bash "oxlen-console domain get " "$web"$'\n'"$api"
check bash "oxlen-console domain logs -f ${web%?}" "$web"
check bash "oxlen-console domain deploy " $'web\napi'
check bash "oxlen-console domain deploy x --storage-type " $'emptyDir\npvc\nhostPath'
check bash "oxlen-console domain deploy x --namespace " ""
check bash "oxlen-console --server " ""
check bash "oxlen-console domain deploy x --from-file=some" "somefile.yaml"

# fish sorts what it offers by its own order: one id at a time.
check fish "oxlen-console domain status ${web%?}" "$web"$'\tweb (demo, Pending)'
check fish "oxlen-console domain get ${api%?}" "$api"$'\tapi (demo, Pending)'
check fish "oxlen-console domain deploy a" "api"
check fish "oxlen-console domain deploy x --storage-type=p" "--storage-type=pvc"
check fish "oxlen-console domain logs x --since " ""
check fish "oxlen-console domain deploy x --from-file=some" "--from-file=somefile.yaml"

check zsh "oxlen-console domain delete " "$web"$'\n'"$api"
check zsh "oxlen-console domain deploy w" "web"
check zsh "oxlen-console domain deploy x --storage-type " $'emptyDir\npvc\nhostPath'
check zsh "oxlen-console domain deploy x --image " ""
check zsh "oxlen-console domain deploy x --from-file=some" "somefile.yaml"

# A console that never answers: the helper gives up at its own time limit, offers nothing and
# prints nothing.
unset OXLEN_COMPLETION_TIMEOUT_MS
start_server silent "$silent_bin"
printf 'server: %s\ntoken: silent-token\n' "$URL" >"$work/silent.yaml"
saved_config=$OXLEN_CONFIG
export OXLEN_CONFIG=$work/silent.yaml
for shell in bash zsh fish; do
  check "$shell" "oxlen-console domain get " ""
done
helper_out=$(oxlen-console __complete domain deploy "" 2>&1)
helper_status=$?
if [[ $helper_status == 0 && -z $helper_out ]]; then
  echo "ok   helper: ends quietly when the console never answers"
else
  echo "FAIL helper: status $helper_status, output $(printf '%q' "$helper_out")"
  failures=$((failures + 1))
fi
export OXLEN_CONFIG=$saved_config

if ((failures)); then
  echo "$failures failure(s)"
  exit 1
fi
echo "all completion checks passed"
