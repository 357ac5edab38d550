#!/usr/bin/env bash
# Sets everything up and runs every test: the checks of the tree's conventions, the unit and
# end-to-end suites, the same suites built with AddressSanitizer and UndefinedBehaviorSanitizer,
# the suites whose code runs threads built with ThreadSanitizer, a short run of each fuzz target,
# and the static release programs (scripts/release.sh, tests/release).
# Each stage ends with a line giving its wall-clock time and the CPU time of its processes.
set -euo pipefail
cd "$(dirname "$0")/.."

stage() {
  local name=$1 TIMEFORMAT
  shift
  TIMEFORMAT="test: $name: %0R s wall, %0U s user + %0S s system"
  time "$@"
}
in_dir() { (cd "$1" && shift && "$@"); }

stage packages scripts/setup.sh --packages-only
# The release's libcurl builds (scripts/release.sh keeps them in its cache) start now, scheduled
# only when a processor would otherwise be idle: they take what the builds and the suites below
# leave, which the suites leave plenty of, and the release stage, the last, waits for them.
# It runs in a process group of its own, ended with this script when a stage fails.
libcurl_job=
if [[ $(id -u) -eq 0 ]]; then
  mkdir -p build-release
  set -m
  chrt --idle 0 nice -n 19 scripts/release.sh --libcurl-only >build-release/libcurl.log 2>&1 &
  libcurl_job=$!
  set +m
  trap '[[ -z $libcurl_job ]] || kill -- -"$libcurl_job" 2>/dev/null || true' EXIT
fi
stage tree scripts/check_tree.sh  # formatting, layers, file names

# Our own builds treat every compiler warning as an error.
stage build scripts/setup.sh build -DOXLEN_WERROR=ON
stage tests in_dir build ctest --output-on-failure -j2

# The sanitizer builds keep line tables only (-g1): their reports name files and lines, and full
# debug information is a third of their compile time.
stage asan-build scripts/setup.sh build-asan -DOXLEN_WERROR=ON -DOXLEN_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1
# Under the sanitizers the suites mostly wait (on their servers, the programs they start), so
# more of them run at once than there are cores.
ASAN_OPTIONS=detect_leaks=1 stage asan-tests in_dir build-asan ctest --output-on-failure -j4

# The transport, the commands' loopback consoles, the stand-in console and the signal watch run
# threads; their suites run again under ThreadSanitizer.
threaded=(base client cmd devconsole)
OXLEN_NINJA_TARGETS="${threaded[*]/#/test_}" stage tsan-build scripts/setup.sh build-tsan \
  -DOXLEN_WERROR=ON -DOXLEN_THREAD_SANITIZER=ON -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1
TSAN_OPTIONS=halt_on_error=1 stage tsan-tests in_dir build-tsan ctest --output-on-failure -j4 \
  -R "^($(IFS='|'; echo "${threaded[*]}"))\$"

if [[ -f fuzz/CMakeLists.txt ]]; then
  stage fuzz scripts/fuzz.sh 5
fi

# The release as users get it: the static programs for amd64 and arm64 (libcurl is built once per
# cache), then tried in an empty root, with a hostile host configuration, under qemu-user and in a
# Debian 11 root, against the stand-in console of the first build.
release() {
  # When the early libcurl build failed, release.sh builds again and fails with its error.
  wait "$libcurl_job" || cat build-release/libcurl.log >&2
  libcurl_job=
  scripts/release.sh
}
if [[ $(id -u) -eq 0 ]]; then
  stage release release
  stage release-tests tests/release/release_test.sh dist build build-release/amd64
else
  echo "test: the release build and its tests need root (packages, chroot); skipped" >&2
fi
