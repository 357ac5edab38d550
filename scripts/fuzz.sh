#!/usr/bin/env bash
# Builds the libFuzzer targets under fuzz/ with clang (in build-fuzz) and runs each one for the
# given number of seconds: 5 by default, the short run of the test script; give a longer time
# (600 for ten minutes) for a real search, and target names to run only those:
#   scripts/fuzz.sh [seconds] [target...]
# Each run starts from the seed corpus fuzz/corpus/<target>/, copied into
# build-fuzz/corpus/<target>/ (where the run adds what it finds, so the tree is never written),
# with fuzz/<target>.dict as its dictionary when there is one. Findings are left in
# build-fuzz/findings/<target>/; the exit status is non-zero when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-5}"
shift || true

targets=("$@")
if ((${#targets[@]} == 0)); then
  for src in fuzz/*_fuzz.cc; do
    [[ -e "$src" ]] || continue
    targets+=("$(basename "$src" .cc)")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets under fuzz/"
  exit 0
fi

# Line tables (-g1) are all that a finding's stack trace needs; -O1, a usual level for fuzzing
# builds, compiles in less time than -O2.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DOXLEN_FUZZ=ON -DOXLEN_TESTS=OFF \
  -DOXLEN_WERROR=ON >/dev/null
ninja -C build-fuzz -j2 "${targets[@]}"

# Each run's output goes to build-fuzz/logs/<target>.log and is shown whole when the run ends.
run() {
  local t=$1 corpus="build-fuzz/corpus/$1" findings="build-fuzz/findings/$1" extra=()
  mkdir -p "$corpus" "$findings"
  if [[ -d "fuzz/corpus/$t" ]]; then
    cp -n "fuzz/corpus/$t"/* "$corpus"/
  fi
  [[ -f "fuzz/$t.dict" ]] && extra+=("-dict=fuzz/$t.dict")
  "build-fuzz/fuzz/$t" -max_total_time="$seconds" -artifact_prefix="$findings/" \
    -print_final_stats=1 "${extra[@]}" "$corpus" >"build-fuzz/logs/$t.log" 2>&1
}

# The targets run side by side, as many at once as there are cores.
mkdir -p build-fuzz/logs
declare -A running=()
failed=()
finish_one() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  local t=${running[$pid]}
  unset "running[$pid]"
  echo "== $t (${seconds}s)"
  cat "build-fuzz/logs/$t.log"
  ((status == 0)) || failed+=("$t")
}
for t in "${targets[@]}"; do
  while ((${#running[@]} >= $(nproc))); do finish_one; done
  run "$t" &
  running[$!]=$t
done
while ((${#running[@]})); do finish_one; done
if ((${#failed[@]})); then
  echo "fuzz: failed: ${failed[*]} (findings under build-fuzz/findings/)" >&2
  exit 1
fi
