#!/usr/bin/env bash
# End-to-end tour of the built client against the stand-in console on a free loopback port, with a
# temporary HOME: sign-in, every domain command, logs and signals, the upgrade notice, upgrade of a
# copy of the client to a release built under another version, logout. Flags after the three
# programs go to the stand-in console (--gzip: the tour with every answer compressed).
# Usage: e2e.sh CLIENT DEVCONSOLE NEXT-RELEASE [DEVCONSOLE-FLAG...]
# OXLEN_E2E_LAUNCHER, when set, is a command that runs the client given after it (the release
# tests chroot into a root that holds the client); the stand-in console may speak https.
set -euo pipefail

if (($# < 3)); then
  echo "usage: $0 oxlen-console oxlen-console-dev oxlen-console-next [flag...]" >&2
  exit 2
fi
CLIENT=$(realpath "$1")
DEV=$(realpath "$2")
NEXT=$(realpath "$3")
DEV_FLAGS=("${@:4}")
NEXT_VERSION=v0.2.1-next
read -r -a LAUNCH <<<"${OXLEN_E2E_LAUNCHER:-}"

W=$(mktemp -d "${TMPDIR:-/tmp}/oxlen-e2e.XXXXXX")
SERVER_PID=
FOLLOW_PID=
cleanup() {
  for pid in $FOLLOW_PID $SERVER_PID; do
    if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$W"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP

export HOME=$W/home
mkdir -m 0755 "$HOME"
unset OXLEN_CONFIG http_proxy HTTP_PROXY https_proxy HTTPS_PROXY all_proxy ALL_PROXY
export NO_PROXY=127.0.0.1,localhost,::1 no_proxy=127.0.0.1,localhost,::1
CONF_DIR=$HOME/.oxlen

# ---- assertions --------------------------------------------------------------------------------

passed=0
failed=0
STEP=
step() { STEP=$1; }
pass() { passed=$((passed + 1)); }
fail() {
  failed=$((failed + 1))
  printf 'FAIL [%s] %s\n' "$STEP" "$1" >&2
  shift
  if (($#)); then printf '%s\n' "$@" | sed 's/^/    /' >&2; fi
}

# check WHAT EXPECTED ACTUAL: exact equality.
check() {
  if [[ "$2" == "$3" ]]; then pass; else fail "$1" "expected: $(printf %q "$2")" "actual:   $(printf %q "$3")"; fi
}
# check_re WHAT REGEX ACTUAL: the whole of ACTUAL matches the extended regular expression.
check_re() {
  if [[ "$3" =~ ^$2$ ]]; then pass; else fail "$1" "expected to match: $2" "actual: $(printf %q "$3")"; fi
}
# Lines as one text, each ended by a newline (no arguments: the empty text).
lines() { (($#)) && printf '%s\n' "$@"; true; }

# run [BIN] ARGS...: runs the client (or BIN when it is an executable path) with stdin from
# /dev/null (the file $STDIN_FILE when set), or from $INPUT when set; fills OUT, ERR (exact,
# trailing newlines kept) and RC.
run() {
  local bin=$CLIENT
  if [[ $1 == /* && -x $1 ]]; then bin=$1; shift; fi
  LAST="oxlen-console $*"
  RC=0
  if [[ -n ${INPUT+set} ]]; then
    set +e
    printf '%s' "$INPUT" | "${LAUNCH[@]}" "$bin" "$@" >"$W/out" 2>"$W/err"
    RC=${PIPESTATUS[1]}
    set -e
  else
    "${LAUNCH[@]}" "$bin" "$@" <"${STDIN_FILE:-/dev/null}" >"$W/out" 2>"$W/err" || RC=$?
  fi
  OUT=$(cat "$W/out"; echo .) && OUT=${OUT%.}
  ERR=$(cat "$W/err"; echo .) && ERR=${ERR%.}
  printf '$ %s\n%s%s' "$*" "$OUT" "$ERR" >>"$W/transcript"
}
expect_rc() { check "exit status of: $LAST" "$1" "$RC"; }
# expect_out LINES...: stdout of the last run is exactly these lines (none: empty); same for stderr.
expect_out() { check_text "stdout of: $LAST" "$OUT" "$@"; }
expect_err() { check_text "stderr of: $LAST" "$ERR" "$@"; }
check_text() {
  local what=$1 actual=$2 expected
  shift 2
  expected=$(lines "$@"; echo .) && expected=${expected%.}
  check "$what" "$expected" "$actual"
}
# The line of OUT numbered $1 (from 1).
out_line() { sed -n "${1}p" <<<"$OUT"; }
file_mode() { stat -c %a "$1"; }

# signal_and_wait SIGNAL PID: sends SIGNAL to the background process PID and sets RC to its exit
# status. No waits in this file guess at speed: one that never ends is ended by the test's time
# limit, however loaded the machine.
signal_and_wait() {
  kill "-$1" "$2"
  RC=0
  wait "$2" || RC=$?
}

# ---- the stand-in console -----------------------------------------------------------------------

mkdir "$W/release"
cp "$NEXT" "$W/release/oxlen-console"
"$DEV" --listen 127.0.0.1:0 --auto-approve 2 --ready-after 1 --log-interval-ms 100 \
  --release-file "$W/release/oxlen-console" --release-version "$NEXT_VERSION" "${DEV_FLAGS[@]}" \
  >"$W/server.out" 2>"$W/server.err" &
SERVER_PID=$!
until [[ -s $W/server.out ]] || ! kill -0 "$SERVER_PID" 2>/dev/null; do sleep 0.1; done
read -r first_line <"$W/server.out" || true
if [[ ! $first_line =~ ^listening\ on\ (http://127\.0\.0\.1:[0-9]+|https://localhost:[0-9]+)$ ]]; then
  echo "the stand-in console did not start: stdout \"$first_line\", stderr:" >&2
  cat "$W/server.err" >&2
  exit 1
fi
S=${BASH_REMATCH[1]}

# ---- version, and the manifest emitted without any sign-in ------------------------------------

step "version"
run version
expect_rc 0
check_re "version line" 'console v[^ ]+ \(linux/amd64\)' "${OUT%$'\n'}"
CUR=$(cut -d' ' -f2 <<<"$OUT")
expect_err

step "deploy --emit signed out"
run domain deploy api --image registry/api:2 --namespace demo --env A=1 --memory-limit 512Mi \
  --hostname api.example.test --port 8080 --emit
expect_rc 0
EMITTED=(
  "apiVersion: oxlen.io/v1alpha1"
  "kind: DomainDeployment"
  "metadata:"
  "  name: api"
  "spec:"
  "  env:"
  "    - name: A"
  "      value: \"1\""
  "  hostname: api.example.test"
  "  image: registry/api:2"
  "  namespace: demo"
  "  port: 8080"
  "  resources:"
  "    limits:"
  "      memory: 512Mi"
)
expect_out "${EMITTED[@]}"
expect_err
printf '%s' "$OUT" >"$W/api.yaml"
check "no configuration written by --emit" "absent" "$([[ -e $CONF_DIR ]] && echo present || echo absent)"

step "deploy --emit read back"
run domain deploy other-name -f "$W/api.yaml" --image ignored:1 --emit
expect_rc 0
expect_out "${EMITTED[@]}"
expect_err

step "signed out"
run domain list
expect_rc 1
expect_out
expect_err "error: not logged in; run \`oxlen-console auth login\` first"

# ---- sign-in -------------------------------------------------------------------------------------

step "auth login"
run --server "$S" auth login
expect_rc 0
check_re "code line" 'First copy your one-time code: [A-Z0-9]{4}-[A-Z0-9]{4}' "$(out_line 1)"
CODE=$(out_line 1 | cut -d' ' -f6)
expect_out "First copy your one-time code: $CODE" "Then open: $S/device?code=$CODE" "" \
  "Waiting for approval…" "" "✓ Logged in as dev (token expires in 30 days)"
expect_err
check "config dir mode" 700 "$(file_mode "$CONF_DIR")"
check "config file mode" 600 "$(file_mode "$CONF_DIR/config.yaml")"
TOKEN=$(sed -n 's/^token: //p' "$CONF_DIR/config.yaml")
check_re "stored token" '[0-9a-f]{16,}' "$TOKEN"
check "stored server" "server: $S" "$(grep '^server: ' "$CONF_DIR/config.yaml")"
check "stored user" "username: dev" "$(grep '^username: ' "$CONF_DIR/config.yaml")"
check "login leaves the notice state alone" absent \
  "$([[ -e $CONF_DIR/state.yaml ]] && echo present || echo absent)"

# ---- the upgrade notice: the first signed-in command asks the console ---------------------------

NOTICE="⚡ A new oxlen-console CLI is available: $NEXT_VERSION (you're on $CUR). Run \`oxlen-console upgrade\`."

step "auth whoami"
run auth whoami
expect_rc 0
expect_out "dev (Dev User) — role=admin"
expect_err "$NOTICE" ""
check "state file mode" 600 "$(file_mode "$CONF_DIR/state.yaml")"
check_re "state file" "lastChecked=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z
latestVersion=$NEXT_VERSION" "$(cat "$CONF_DIR/state.yaml")"
check "state file ends with a newline" 2 "$(wc -l <"$CONF_DIR/state.yaml")"

# ---- deploy: from flags, update, from a manifest ------------------------------------------------

step "deploy create from flags"
run domain deploy web --image nginx:1.27 --namespace demo --replicas 2
expect_rc 0
check_re "created line" 'Created web \(id=d-[0-9a-f]+\)' "${OUT%$'\n'}"
WEB=$(sed -n 's/^Created web (id=\(.*\))$/\1/p' <<<"$OUT")
expect_err "$NOTICE" ""

step "deploy update (only --replicas)"
run domain deploy web --replicas 3
expect_rc 0
expect_out "Updated web (id=$WEB)"
run domain get "$WEB" -o json
check "image kept by the partial update" 1 "$(grep -cFx '  "image": "nginx:1.27",' <<<"$OUT")"
check "replicas changed by the partial update" 1 "$(grep -cFx '  "replicas": 3,' <<<"$OUT")"

step "deploy from a manifest"
run domain deploy ignored -f "$W/api.yaml"
expect_rc 0
check_re "created line" 'Created api \(id=d-[0-9a-f]+\)' "${OUT%$'\n'}"
API=$(sed -n 's/^Created api (id=\(.*\))$/\1/p' <<<"$OUT")
run domain deploy api -f "$W/api.yaml"
expect_rc 0
expect_out "Updated api (id=$API)"
run domain deploy newone --namespace demo
expect_rc 1
expect_err "$NOTICE" "" "error: --image is required when creating a new domain"

# ---- status until Running, then list and get ----------------------------------------------------

step "domain status"
for id in "$WEB" "$API"; do
  until run domain status "$id" && grep -qFx "PHASE:     Running" <<<"$OUT"; do
    ((RC == 0)) || break  # a failing command is reported by the checks below
    sleep 0.5
  done
done
run domain status "$WEB"
expect_rc 0
expect_out "ID:        $WEB" "NAME:      web" "NAMESPACE: demo" "PHASE:     Running" \
  "URL:       https://web.apps.local" "REPLICAS:  3"
run domain status "$API" -o yaml
expect_out "id: $API" "name: api" "namespace: demo" "phase: Running" "url: https://api.example.test" \
  'errormsg: ""' "replicas: 1"

step "domain list"
AGE='(just now|[0-9]+m)'
run domain list
expect_rc 0
check "line count" 3 "$(wc -l <<<"${OUT%$'\n'}")"
check "header" "ID              NAME  NAMESPACE  IMAGE           PHASE    URL                       AGE" \
  "$(out_line 1)"
check_re "web row" "$WEB  web   demo       nginx:1.27      Running  https://web.apps.local    $AGE" \
  "$(out_line 2)"
check_re "api row" "$API  api   demo       registry/api:2  Running  https://api.example.test  $AGE" \
  "$(out_line 3)"
expect_err "$NOTICE" ""

run domain list -o json
expect_rc 0
check "json ids" "$(lines "    \"id\": \"$WEB\"," "    \"id\": \"$API\",")" \
  "$(grep '^    "id": ' <<<"$OUT")"
check "json brackets" "[ ]" "$(out_line 1) $(tail -n1 <<<"${OUT%$'\n'}")"

run domain list -o yaml
expect_rc 0
check "yaml items" "$(lines "- id: $WEB" "- id: $API")" "$(grep '^- ' <<<"$OUT")"
check "yaml fields" 2 "$(grep -c '^  createdat: "' <<<"$OUT")"

run domain list -o xml
expect_rc 1
expect_err "$NOTICE" "" 'error: unknown output format "xml" (want: table, json, yaml)'

step "domain get"
run domain get "$WEB"
expect_rc 0
check "yaml head" "$(lines "id: $WEB" "name: web" "namespace: demo" "image: nginx:1.27")" \
  "$(head -n4 <<<"$OUT")"
check "yaml phase" 1 "$(grep -cFx "phase: Running" <<<"$OUT")"
run domain get "$API" -o json
check "json head" "$(lines "{" "  \"id\": \"$API\"," "  \"name\": \"api\",")" "$(head -n3 <<<"$OUT")"
check "manifest spec sent" 1 "$(grep -cFx '        "memory": "512Mi"' <<<"$OUT")"
run domain get d-000000000000
expect_rc 1
expect_err "$NOTICE" "" "error: 404 Not Found: domain d-000000000000 not found"

# ---- logs --------------------------------------------------------------------------------------

LOG_LINE='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z \[domain\] .+'
step "domain logs"
run domain logs "$WEB"
expect_rc 0
check "first line of the history" "[domain] Starting web (image nginx:1.27)" \
  "$(out_line 1 | cut -d' ' -f2-)"
bad_lines=$(grep -cvE "^$LOG_LINE$" <<<"${OUT%$'\n'}" || true)
check "every line stamped" 0 "$bad_lines"
expect_err "$NOTICE" ""
run domain logs "$WEB" --tail 1
check "--tail 1" 1 "$(grep -cE "^$LOG_LINE$" <<<"${OUT%$'\n'}")"
check "--tail 1 line count" 1 "$(wc -l <<<"${OUT%$'\n'}")"
run domain logs "$WEB" --previous
check "crashed instance: 50 lines and a 4-line trace" 54 "$(wc -l <<<"${OUT%$'\n'}")"
run domain logs "$WEB" --previous --tail 4
check "--previous" "$(lines "[domain] fatal: unhandled error: connection to database refused" \
  "[domain]     at connectDatabase (/app/db:88)" "[domain]     at main (/app/main:12)" \
  "[domain] process exited with code 1")" "$(cut -d' ' -f2- <<<"$OUT")"
run domain logs "$WEB" -c sidecar --tail 1
check_re "sidecar" '[^ ]+ \[sidecar\] .+' "${OUT%$'\n'}"

# follow_until_signal SIGNAL: follows the logs, waits for streamed lines, sends SIGNAL.
follow_until_signal() {
  # Emptied here, not only by the child's redirection: the wait below must never see the
  # previous run's lines before the new follower has truncated the file.
  : >"$W/follow.out"
  "${LAUNCH[@]}" "$CLIENT" domain logs "$WEB" -f --tail 1 </dev/null >"$W/follow.out" \
    2>"$W/follow.err" &
  FOLLOW_PID=$!
  until (($(wc -l <"$W/follow.out") >= 4)) || ! kill -0 "$FOLLOW_PID" 2>/dev/null; do
    sleep 0.1
  done
  check "lines streamed before SIG$1" yes "$([[ $(wc -l <"$W/follow.out") -ge 4 ]] && echo yes || echo no)"
  LAST="oxlen-console domain logs -f, ended by SIG$1"
  signal_and_wait "$1" "$FOLLOW_PID"
  FOLLOW_PID=
  expect_rc 0
  ERR=$(cat "$W/follow.err"; echo .) && ERR=${ERR%.}
  check_text "stderr of logs -f ended by SIG$1" "$ERR" "$NOTICE" ""
  bad_lines=$(grep -cvE "^$LOG_LINE$" "$W/follow.out" || true)
  check "streamed lines stamped" 0 "$bad_lines"
  cat "$W/follow.out" "$W/follow.err" >>"$W/transcript"
}
step "domain logs -f, SIGINT"
follow_until_signal INT
step "domain logs -f, SIGTERM"
follow_until_signal TERM

# ---- delete --------------------------------------------------------------------------------------

step "delete answered n"
INPUT=$'n\n' run domain delete "$WEB"
expect_rc 0
expect_out "Delete domain \"web\" (id=$WEB)? [y/N] Aborted."
run domain get "$WEB"
expect_rc 0

step "delete with endless input"
STDIN_FILE=/dev/zero run domain delete "$WEB"
expect_rc 0
expect_out "Delete domain \"web\" (id=$WEB)? [y/N] Aborted."

step "delete answered y"
INPUT=$'y\n' run domain delete "$WEB"
expect_rc 0
expect_out "Delete domain \"web\" (id=$WEB)? [y/N] Deleting web (id=$WEB)…"
expect_err "$NOTICE" ""

step "delete --yes"
run domain delete "$API" --yes
expect_rc 0
expect_out "Deleting api (id=$API)…"
run domain list
expect_out "No resources found."

# ---- upgrade -------------------------------------------------------------------------------------

step "upgrade --check"
run upgrade --check
expect_rc 0
expect_out "Current: $CUR" "Latest:  $NEXT_VERSION"
expect_err

UPGRADED=("Current: $CUR" "Latest:  $NEXT_VERSION" "Downloading oxlen-console (linux/amd64)…" ""
  "✓ Upgraded $CUR → $NEXT_VERSION" "Run \`oxlen-console version\` to confirm.")

step "upgrade of a copy"
mkdir "$W/bin"
cp "$CLIENT" "$W/bin/oxlen-console"
run "$W/bin/oxlen-console" upgrade
expect_rc 0
expect_out "${UPGRADED[@]}"
expect_err
check "installed file is the release" same \
  "$(cmp -s "$W/bin/oxlen-console" "$W/release/oxlen-console" && echo same || echo different)"
check "installed mode" 755 "$(file_mode "$W/bin/oxlen-console")"
check "nothing left beside it" "oxlen-console" "$(ls -A "$W/bin")"
run "$W/bin/oxlen-console" version
expect_out "console $NEXT_VERSION (linux/amd64)"
run "$W/bin/oxlen-console" auth whoami
expect_rc 0
expect_err  # the remembered version is now the running one
run "$W/bin/oxlen-console" upgrade
expect_out "Current: $NEXT_VERSION" "Latest:  $NEXT_VERSION" "Already on the latest version."

step "upgrade through a symlink"
mkdir "$W/bin2"
cp "$CLIENT" "$W/bin2/oxlen-console"
ln -s "$W/bin2/oxlen-console" "$W/link"
run "$W/link" upgrade
expect_rc 0
expect_out "${UPGRADED[@]}"
check "link kept" "$W/bin2/oxlen-console" "$(readlink "$W/link")"
check "link target is the release" same \
  "$(cmp -s "$W/bin2/oxlen-console" "$W/release/oxlen-console" && echo same || echo different)"
check "nothing left beside the target" "oxlen-console" "$(ls -A "$W/bin2")"
run "$W/link" version
expect_out "console $NEXT_VERSION (linux/amd64)"

run version
check "build output untouched" "console $CUR (linux/amd64)" "${OUT%$'\n'}"

# ---- logout ------------------------------------------------------------------------------------

step "auth logout"
printf 'server: %s\ntoken: %s\n' "$S" "$TOKEN" >"$CONF_DIR/.config.4242.tmp"  # left by a killed save
run auth logout
expect_rc 0
expect_out "Logged out."
check "config file removed" absent "$([[ -e $CONF_DIR/config.yaml ]] && echo present || echo absent)"
check "leftover of a killed save removed" absent \
  "$([[ -e $CONF_DIR/.config.4242.tmp ]] && echo present || echo absent)"
check "state file kept" present "$([[ -e $CONF_DIR/state.yaml ]] && echo present || echo absent)"
run domain list
expect_rc 1
expect_out
expect_err "$NOTICE" "" "error: not logged in; run \`oxlen-console auth login\` first"
run auth logout
expect_rc 0
expect_out "Logged out."

step "a saved token that cannot stand in a header is never sent"
mkdir "$W/injected"
printf 'server: %s\ntoken: "x\\r\\nX-Injected: 1"\n' "$S" >"$W/injected/config.yaml"
OXLEN_CONFIG=$W/injected/config.yaml run domain list
expect_rc 1
expect_out
expect_err "error: build request: the saved token holds a control character and cannot be sent; run \`oxlen-console auth login\` again"
check "no notice state written" absent \
  "$([[ -e $W/injected/state.yaml ]] && echo present || echo absent)"

step "token never printed"
check "token in any output" 0 "$(grep -cF "$TOKEN" "$W/transcript" || true)"

step "stand-in stops on SIGTERM"
LAST="oxlen-console-dev, ended by SIGTERM"
signal_and_wait TERM "$SERVER_PID"
SERVER_PID=
expect_rc 0
check "stand-in stderr" "" "$(cat "$W/server.err")"

echo "$passed passed, $failed failed"
((failed == 0))
