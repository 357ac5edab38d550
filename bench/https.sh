#!/usr/bin/env bash
# The client over https against a local keep-alive TLS console (bench/https_console_bench.cc)
# whose certificate comes from a throwaway authority trusted through SSL_CERT_FILE, beside curl
# doing the same work: `domain list` (the upgrade notice's request answered 404, then the list),
# `domain logs ID --tail 0` of a long stream (also gzip-compressed, with the bytes moved), and
# `upgrade` (download and SHA-256). Prints median wall times, ratios, peak RSS and the TLS
# connections the server saw; asserts nothing.
# Usage: bench/https.sh [build-dir] [runs] [log-MiB] [download-MiB]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-30}
log_mib=${3:-512}
dl_mib=${4:-200}
for tool in curl openssl; do
  command -v $tool >/dev/null || { echo "bench/https.sh: needs $tool (apt-get install $tool)" >&2; exit 1; }
done
ninja -C "$build" oxlen-console https_console_bench >/dev/null
bin=$build/oxlen-console

source "$root/bench/https_console.sh"
start_console "$dl_mib" 3
url=$(sed -n 1p "$work/out")
sha=$(sed -n 2p "$work/out")
gzip_permille=$(sed -n 3p "$work/out")

export SSL_CERT_FILE=$work/ca.pem HOME=$work OXLEN_CONFIG=$work/config.yaml
printf 'server: %s\ntoken: bench-token\n' "$url" >"$OXLEN_CONFIG"
auth=(-H "Authorization: Bearer bench-token")
connections() { curl -s --cacert "$work/ca.pem" "$url/bench/connections"; }

# "<wall s> <cpu s> <peak KiB>" of one run of "$@" (output discarded).
time_rss() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%.2f %.2f %d\n", $1, $2 + $3, $4}' "$work/time"
}

echo "https on loopback, libcurl $(curl --version | head -1 | cut -d' ' -f2), $(nproc) cores"
echo

connections >/dev/null
"$bin" domain list >/dev/null
list_conns=$(connections)
ours=$(median_ms "$bin" domain list)
theirs=$(median_ms curl -s --cacert "$work/ca.pem" "${auth[@]}" "$url/api/v1/domains")
# The same with the authority appended to the system bundle: every certificate parsed.
cat /etc/ssl/certs/ca-certificates.crt "$work/ca.pem" >"$work/bundle.pem"
bundle=$(SSL_CERT_FILE=$work/bundle.pem median_ms "$bin" domain list)
connections >/dev/null
echo "domain list (notice 404 + list), median of $runs runs:"
echo "  oxlen-console domain list            $ours ms, TLS connections: $list_conns"
echo "  curl -s --cacert CA URL (list only)  $theirs ms"
echo "  ratio                                $(ratio "$ours" "$theirs")x"
echo "  oxlen-console with SSL_CERT_FILE = system bundle + CA: $bundle ms"
if command -v perf >/dev/null && perf stat -e task-clock true >/dev/null 2>&1; then
  # CPU time per run: on a busy machine less disturbed than the wall time.
  cpu_ms() { perf stat -r "$runs" -x, -e task-clock "$@" 2>&1 >/dev/null | cut -d, -f1; }
  echo "  cpu per run: oxlen-console $(cpu_ms "$bin" domain list) ms," \
    "curl $(cpu_ms curl -s --cacert "$work/ca.pem" "${auth[@]}" "$url/api/v1/domains") ms"
  connections >/dev/null
fi
echo

log_runs=3
best() { sort -n | head -1; }
echo "domain logs ID --tail 0, best of $log_runs runs (wall s, cpu s, peak RSS KiB):"
for mib in 128 "$log_mib"; do
  ours_t=$(for ((i = 0; i < log_runs; i++)); do time_rss "$bin" domain logs "$mib" --tail 0; done |
    sort -n | head -1)
  echo "  oxlen-console, $mib MiB      $ours_t"
done
ours_gz=$(for ((i = 0; i < log_runs; i++)); do time_rss "$bin" domain logs "${log_mib}z" --tail 0; done |
  sort -n | head -1)
echo "  oxlen-console, $log_mib MiB gzip ($((log_mib * gzip_permille / 1000)) MiB moved)  $ours_gz"
connections >/dev/null
"$bin" domain logs 1 --tail 0 >/dev/null
logs_conns=$(connections)
theirs_t=$(for ((i = 0; i < log_runs; i++)); do
  time_rss curl -sN --cacert "$work/ca.pem" "${auth[@]}" -o /dev/null \
    "$url/api/v1/domains/$log_mib/logs"
done | sort -n | head -1)
connections >/dev/null
echo "  curl -sN, $log_mib MiB          $theirs_t"
echo "  ratio (wall, $log_mib MiB)       $(ratio "${ours_t%% *}" "${theirs_t%% *}")x;" \
  "TLS connections of one run: $logs_conns"
echo

curl -s --cacert "$work/ca.pem" "$url/bench/release" >/dev/null
mkdir "$work/bin"
upgrade_once() {
  cp "$bin" "$work/bin/oxlen-console"
  time_rss "$work/bin/oxlen-console" upgrade
}
curl_once() {
  rm -f "$work/f"
  time_rss sh -c "curl -s --cacert '$work/ca.pem' -H 'Authorization: Bearer bench-token' \
    -o '$work/f' '$url/dl/oxlen' && openssl dgst -sha256 '$work/f'"
}
connections >/dev/null
ours_t=$(for ((i = 0; i < log_runs; i++)); do upgrade_once; done | sort -n | head -1)
dl_conns=$(($(connections) / log_runs))
theirs_t=$(for ((i = 0; i < log_runs; i++)); do curl_once; done | sort -n | head -1)
connections >/dev/null
got=$(sha256sum "$work/bin/oxlen-console" | cut -d' ' -f1)
echo "upgrade of $dl_mib MiB (manifest, download, SHA-256, install), best of $log_runs runs (wall s, cpu s, peak RSS KiB):"
echo "  oxlen-console upgrade                    $ours_t (installed digest $([[ $got == "$sha" ]] && echo matches || echo DIFFERS))"
echo "  curl -o f && openssl dgst -sha256 f      $theirs_t"
echo "  ratio (wall)                             $(ratio "${ours_t%% *}" "${theirs_t%% *}")x;" \
  "TLS connections per upgrade: $dl_conns"
