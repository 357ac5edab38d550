#!/bin/sh
# Builds and runs the client benchmarks; with curl on the machine, also streams the same log
# stream through `curl -sN` for comparison. Usage: bench/run_client.sh [build-dir] [MiB]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
mib=${2:-1024}

cmake -S "$root" -B "$build" -G Ninja -DOXLEN_TESTS=OFF >/dev/null
ninja -C "$build" -j2 client_logs_bench client_decode_bench >/dev/null

"$build/bench/client_logs_bench" "$mib"
"$build/bench/client_decode_bench"

if command -v curl >/dev/null 2>&1; then
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # The server runs until its stdin (the fifo) closes.
  "$build/bench/client_logs_bench" --serve "$mib" <"$fifo" >"$fifo.url" &
  server=$!
  exec 3>"$fifo"
  while [ ! -s "$fifo.url" ]; do sleep 0.05; done
  url=$(cat "$fifo.url")
  start=$(date +%s.%N)
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "curl -sN peak RSS %M KiB" curl -sN -o /dev/null "$url/api/v1/domains/d1/logs?follow=true"
  else
    curl -sN -o /dev/null "$url/api/v1/domains/d1/logs?follow=true"
  fi
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v m="$mib" \
    'BEGIN { printf "curl -sN: %d MiB in %.2f s = %.0f MB/s\n", m, e - s, m * 1048576 / 1e6 / (e - s) }'
  exec 3>&-
  wait "$server"
  rm -f "$fifo" "$fifo.url"
fi
