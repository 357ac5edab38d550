#!/usr/bin/env bash
# The static release program (scripts/release.sh's dist/) beside curl and the normal build:
#   - `domain list` over https with the daily notice already checked (one request), against the
#     local keep-alive TLS console (bench/https_console_bench.cc), whose throwaway authority sits
#     in the system store as on a user's machine: the Debian bundle with it appended and its
#     hashed name in /etc/ssl/certs. That store is a private copy bound over /etc/ssl/certs in a
#     mount namespace of this run, so the real store is never changed and nothing needs restoring;
#     curl runs as a user's shell runs it (no SSL_CERT_FILE, SSL_CERT_DIR or CURL_CA_BUNDLE), and
#     once more with --cacert CA;
#   - the request-free commands of the release program and of the normal build (bench/startup.sh).
# Prints median wall times, CPU times, ratios and sizes; asserts nothing. Runs as root (unshare).
# Usage: bench/release.sh [dist-dir] [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dist=$(cd "${1:-$root/dist}" && pwd)
build=$(cd "${2:-$root/build}" && pwd)
runs=${3:-50}
if [[ -z ${OXLEN_BENCH_NS:-} ]]; then
  [[ $(id -u) -eq 0 ]] || { echo "bench/release.sh: run as root (a mount namespace)" >&2; exit 1; }
  OXLEN_BENCH_NS=1 exec unshare --mount --propagation private "$0" "$@"
fi
for tool in curl openssl; do
  command -v $tool >/dev/null || { echo "bench/release.sh: needs $tool" >&2; exit 1; }
done
version=$(sed -n 's/^project(oxlen_console VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
static=$dist/oxlen-console_${version}_linux_amd64
dynamic=$build/oxlen-console
ninja -C "$build" oxlen-console https_console_bench >/dev/null

source "$root/bench/https_console.sh"

# The system store with the authority added, seen only inside this namespace.
cp -a /etc/ssl/certs "$work/certs"
cp "$work/ca.pem" "$work/certs/oxlen-bench-ca.pem"
ln -s oxlen-bench-ca.pem "$work/certs/$(openssl x509 -hash -noout -in "$work/ca.pem").0"
cat "$work/ca.pem" >>"$work/certs/ca-certificates.crt"
mount --bind "$work/certs" /etc/ssl/certs
unset SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE

start_console 1 2
url=$(sed -n 1p "$work/out")

export HOME=$work OXLEN_CONFIG=$work/config.yaml
printf 'server: %s\ntoken: bench-token\n' "$url" >"$OXLEN_CONFIG"
# Checked a minute ago, and the console named this very version: no request, no notice.
printf 'lastChecked=%s\nlatestVersion=v%s\n' "$(date -u -d '1 minute ago' +%Y-%m-%dT%H:%M:%SZ)" \
  "$version" >"$work/state.yaml"
list=("$url/api/v1/domains" -H "Authorization: Bearer bench-token")

warmups=3
# CPU milliseconds (user + system) per run, from 20 runs in one loop (the timer counts in
# hundredths of a second, too coarse for a single run).
cpu_ms() {
  /usr/bin/time -f "%U %S" -o "$work/time" \
    sh -c 'for i in $(seq 20); do "$@" >/dev/null 2>&1; done' sh "$@"
  awk '{printf "%.1f", ($1 + $2) * 1000 / 20}' "$work/time"
}

"$static" domain list >"$work/list.out" 2>"$work/list.err" || {
  echo "the release program failed:" >&2
  cat "$work/list.err" >&2
  exit 1
}
[[ ! -s $work/list.err ]] || { echo "unexpected notice: $(cat "$work/list.err")" >&2; exit 1; }

echo "domain list over https (one request), the CA in the system store, $runs runs, $(nproc) cores"
s=$(median_ms "$static" domain list)
d=$(median_ms "$dynamic" domain list)
c=$(median_ms curl -s "${list[@]}")
k=$(median_ms curl -s --cacert "$work/ca.pem" "${list[@]}")
printf '  %-44s %8s ms  %4s ms cpu\n' "release program (static)" "$s" "$(cpu_ms "$static" domain list)"
printf '  %-44s %8s ms  %4s ms cpu\n' "normal build (libcurl loaded at run time)" "$d" \
  "$(cpu_ms "$dynamic" domain list)"
printf '  %-44s %8s ms  %4s ms cpu\n' "curl -s URL (the system store)" "$c" \
  "$(cpu_ms curl -s "${list[@]}")"
printf '  %-44s %8s ms  %4s ms cpu\n' "curl -s --cacert CA URL" "$k" \
  "$(cpu_ms curl -s --cacert "$work/ca.pem" "${list[@]}")"
echo "  release program / curl -s:           $(ratio "$s" "$c")x"
echo "  release program / curl -s --cacert:  $(ratio "$s" "$k")x"
echo "  release program / normal build:      $(ratio "$s" "$d")x"
echo
echo "sizes: release program $(stat -c %s "$static") bytes (stripped, static);" \
  "normal build $(stat -c %s "$dynamic") bytes (not stripped; loads libcurl)"
echo

# Request-free commands: bench/startup.sh on the normal build, then on a directory holding only
# the release program (its hello world is built there).
echo "request-free commands, normal build:"
"$root/bench/startup.sh" "$build" "$runs" 2>&1 | sed 's/^/  /'
mkdir "$work/release-bin"
cp "$static" "$work/release-bin/oxlen-console"
echo "request-free commands, release program:"
# (ldd, which startup.sh asks, has nothing to say about a static program, libcurl linked in.)
"$root/bench/startup.sh" "$work/release-bin" "$runs" 2>&1 |
  grep -v -e "not a dynamic executable" -e "^ldd oxlen-console" | sed 's/^/  /'
