#!/usr/bin/env bash
# Sets everything up and shows the program at work: a tour of its commands against the stand-in
# console on a free loopback port, with a temporary HOME. Leaves nothing behind.
# OXLEN_BUILD_DIR names another build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${OXLEN_BUILD_DIR:-build}
echo "Building what is missing into $build/ (the first run takes a few minutes)…"
OXLEN_NINJA_TARGETS="oxlen-console oxlen-console-dev oxlen-console-next" scripts/setup.sh "$build"
bin=$PWD/$build/oxlen-console
dev=$PWD/$build/devconsole/oxlen-console-dev
release=$PWD/$build/oxlen-console-next  # the same program built as another version

tmp=$(mktemp -d "${TMPDIR:-/tmp}/oxlen-demo.XXXXXX")
server_pid=
follow_pid=
cleanup() {
  for pid in $follow_pid $server_pid; do
    if kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap "exit 1" INT TERM HUP
export HOME=$tmp/home
mkdir "$HOME"
unset OXLEN_CONFIG
export NO_PROXY=127.0.0.1,localhost,::1 no_proxy=127.0.0.1,localhost,::1

# Shows a command, then runs it; the tour stops at an unexpected failure.
run() {
  printf '\n$ oxlen-console %s\n' "$*"
  "$bin" "$@"
}
# The same for a command whose failure is the point of the example.
run_failing() {
  printf '\n$ oxlen-console %s\n' "$*"
  if "$bin" "$@"; then
    echo "demo: expected this command to fail" >&2
    exit 1
  fi
}
note() { printf '\n# %s\n' "$*"; }

"$dev" --listen 127.0.0.1:0 --auto-approve 2 --ready-after 2 \
  --release-file "$release" --release-version "$("$release" version | cut -d' ' -f2)" \
  >"$tmp/server.out" 2>"$tmp/server.err" &
server_pid=$!
for _ in $(seq 100); do
  [[ -s $tmp/server.out ]] && break
  sleep 0.1
done
read -r _ _ server <"$tmp/server.out" || {
  echo "demo: the stand-in console did not start:" >&2
  cat "$tmp/server.err" >&2
  exit 1
}
note "The stand-in console listens on $server; sign-ins are approved at the second poll."

run version
run --help
run_failing domain list
note "Emitting a manifest needs no sign-in and no server."
emit=(domain deploy api --image registry.example/api:2 --namespace demo --env LOG_LEVEL=debug
  --memory-limit 512Mi --port 8080 --hostname api.demo.test --emit)
printf '\n$ oxlen-console %s > api.yaml; cat api.yaml\n' "${emit[*]}"
"$bin" "${emit[@]}" >"$tmp/api.yaml"
cat "$tmp/api.yaml"

run --server "$server" auth login
run auth whoami
note "The upgrade notice above comes from the console's newer release; it repeats until you upgrade."

run domain deploy web --image nginx:1.27 --namespace demo --replicas 2
run domain deploy web --replicas 3
printf '\n$ oxlen-console domain deploy api -f api.yaml\n'
"$bin" domain deploy api -f "$tmp/api.yaml"
web=$("$bin" domain list -o json 2>/dev/null | sed -n 's/^    "id": "\(.*\)",$/\1/p' | head -n1)

run domain status "$web"
note "Waiting for the domain to become Running…"
for _ in $(seq 30); do
  "$bin" domain status "$web" 2>/dev/null | grep -q 'Running' && break
  sleep 0.5
done
run domain status "$web"
run domain list
run domain list -o json
run domain list -o yaml
run domain get "$web"
run domain logs "$web" --tail 5
run domain logs "$web" --previous --tail 4

printf '\n$ oxlen-console domain logs %s -f   # Ctrl-C after 3 seconds\n' "$web"
"$bin" domain logs "$web" -f --tail 2 &
follow_pid=$!
sleep 3
kill -INT "$follow_pid"
status=0
wait "$follow_pid" || status=$?
follow_pid=
echo "(exit status $status)"

for answer in n y; do
  printf '\n$ echo %s | oxlen-console domain delete %s\n' "$answer" "$web"
  echo "$answer" | "$bin" domain delete "$web"
done
api=$("$bin" domain list -o json 2>/dev/null | sed -n 's/^    "id": "\(.*\)",$/\1/p' | head -n1)
run domain delete "$api" --yes
run domain list

run upgrade --check
note "Upgrading a copy of the client in a temporary folder (the build output stays as it is)."
mkdir "$tmp/bin"
cp "$bin" "$tmp/bin/oxlen-console"
bin=$tmp/bin/oxlen-console
run upgrade
run version
run auth whoami

printf '\n$ oxlen-console llms > reference.md; head -n 12 reference.md\n'
"$bin" llms >"$tmp/reference.md"
head -n 12 "$tmp/reference.md"
printf '\n$ oxlen-console completion bash > oxlen-console.bash; head -n 3 oxlen-console.bash\n'
"$bin" completion bash >"$tmp/completion.bash"
head -n 3 "$tmp/completion.bash"

run auth logout
run_failing auth whoami
echo
echo "Tour complete; the stand-in console is stopped and the temporary HOME removed."
