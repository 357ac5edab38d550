# What the https benchmarks share, sourced by them: a work directory removed on exit, a throwaway
# authority, the local keep-alive TLS console (bench/https_console_bench.cc) signed by it, and the
# timing helpers. Expects $build (the build directory) and $runs.

work=$(mktemp -d)
server=
cleanup() {
  exec 3>&- 2>/dev/null || true
  [[ -n $server ]] && wait "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The authority ($work/ca.pem) and the console's certificate for 127.0.0.1 ($work/cert.pem).
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
openssl req -x509 $key -days 1 -subj /CN=bench-ca -keyout "$work/ca.key" -out "$work/ca.pem" \
  2>/dev/null
openssl req -x509 $key -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -CA "$work/ca.pem" -CAkey "$work/ca.key" -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

# start_console DOWNLOAD-MIB LINES: starts the console, which runs until its standard input (a
# fifo held open on descriptor 3) closes, and waits for the first LINES lines it prints into
# $work/out (its URL first).
start_console() {
  mkfifo "$work/in"
  "$build/bench/https_console_bench" "$work/cert.pem" "$work/key.pem" "$1" <"$work/in" \
    >"$work/out" &
  server=$!
  exec 3>"$work/in"
  while [[ $(wc -l <"$work/out") -lt $2 ]]; do sleep 0.05; done
}

# Median wall time in milliseconds of $runs runs of the command line "$@" (output discarded),
# after ${warmups:-0} runs that are not counted.
median_ms() {
  local i t0 t1
  for ((i = 0; i < ${warmups:-0}; i++)); do "$@" >/dev/null 2>&1; done
  for ((i = 0; i < runs; i++)); do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
  done | sort -n | awk '{a[NR] = $1} END {printf "%.1f", a[int((NR + 1) / 2)] / 1000}'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
