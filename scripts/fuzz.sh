#!/usr/bin/env bash
# Builds every libFuzzer target under fuzz/ with clang (in build-fuzz) and runs each one for the
# given number of seconds (default 60), with fuzz/<target>.dict as its dictionary when there is
# one. Findings are left in build-fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DOXLEN_FUZZ=ON -DOXLEN_TESTS=OFF -DOXLEN_WERROR=ON >/dev/null
targets=()
for src in fuzz/*_fuzz.cc; do
  [[ -e "$src" ]] || continue
  targets+=("$(basename "$src" .cc)")
done
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets under fuzz/"
  exit 0
fi
ninja -C build-fuzz -j2 "${targets[@]}"

for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  extra=()
  [[ -f "fuzz/$t.dict" ]] && extra+=("-dict=fuzz/$t.dict")
  echo "== $t (${seconds}s)"
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$findings/" \
    -print_final_stats=1 "${extra[@]}" "$corpus"
done
