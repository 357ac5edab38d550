#!/usr/bin/env bash
# Start-up cost of the commands that make no request, beside /bin/true and a dynamically linked
# C++ hello world built here: median wall time over many runs (hyperfine when installed) and
# median peak RSS (/usr/bin/time). Prints figures; asserts nothing.
# Usage: bench/startup.sh [build-dir] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-200}
bin=$build/oxlen-console
[[ -x $bin ]] || ninja -C "$build" oxlen-console >/dev/null
hello=$build/bench-hello
if [[ ! -x $hello || $root/bench/hello.cc -nt $hello ]]; then
  ${CXX:-c++} -O2 -o "$hello" "$root/bench/hello.cc"
fi

# A signed-out, empty configuration: nothing to read, no upgrade check.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export OXLEN_CONFIG=$work/config.yaml HOME=$work

cases=(
  "/bin/true"
  "$hello"
  "$bin version"
  "$bin --help"
  "$bin llms"
  "$bin domain deploy x --emit --image i"
  "$bin __complete domain l"
)

# Median wall time of one command line, in milliseconds.
wall_ms() {
  if command -v hyperfine >/dev/null; then
    hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/h.json" --output=null "$1" >/dev/null 2>&1
    if command -v jq >/dev/null; then
      jq -r '.results[0].median * 1000' "$work/h.json"
    else
      sed -n 's/.*"median": *\([0-9.e-]*\).*/\1/p' "$work/h.json" | head -1 | awk '{print $1 * 1000}'
    fi
  else
    local i t0 t1
    for ((i = 0; i < runs; i++)); do
      t0=$(date +%s%N); $1 >/dev/null 2>&1; t1=$(date +%s%N)
      echo $(((t1 - t0) / 1000))
    done | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)] / 1000}'
  fi
}

# Median peak resident set size over 30 runs, in KiB.
peak_kib() {
  local i
  for ((i = 0; i < 30; i++)); do
    /usr/bin/time -f %M -o "$work/rss" $1 >/dev/null 2>&1 || true
    tail -1 "$work/rss"
  done | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}

echo "start-up, $runs runs each ($(command -v hyperfine >/dev/null && echo hyperfine || echo date loop))"
printf '%-48s %12s %14s %10s\n' command "median ms" "x hello" "peak MiB"
hello_ms=
for c in "${cases[@]}"; do
  ms=$(wall_ms "$c")
  kib=$(peak_kib "$c")
  [[ $c == "$hello" ]] && hello_ms=$ms
  label=${c//$build\//}
  ratio=$([[ -n $hello_ms ]] && awk -v a="$ms" -v b="$hello_ms" 'BEGIN {printf "%.2f", a / b}' || echo -)
  printf '%-48s %12.2f %14s %10.2f\n' "$label" "$ms" "$ratio" "$(awk -v k="$kib" 'BEGIN {print k / 1024}')"
done

echo
if ldd "$bin" | grep -q libcurl; then
  echo "ldd oxlen-console: libcurl IS linked at start-up"
else
  echo "ldd oxlen-console: no libcurl (loaded on the first request)"
fi
echo "shared objects mapped at start: $(ldd "$bin" | wc -l)"
