#!/usr/bin/env bash
# Sets everything up and runs every test: the checks of the tree's conventions, the unit and
# end-to-end suites, the static release programs (scripts/release.sh, tests/release), the same
# suites built with AddressSanitizer and UndefinedBehaviorSanitizer, the suites whose code runs
# threads built with ThreadSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh --packages-only
scripts/check_tree.sh  # formatting, layers, file names

# Our own builds treat every compiler warning as an error.
scripts/setup.sh build -DOXLEN_WERROR=ON
(cd build && ctest --output-on-failure -j2)

# The release as users get it: the static programs for amd64 and arm64 (libcurl is built once per
# cache), then tried in an empty root, with a hostile host configuration, under qemu-user and in a
# Debian 11 root, against the stand-in console of the build above.
if [[ $(id -u) -eq 0 ]]; then
  scripts/release.sh
  tests/release/release_test.sh dist build build-release/amd64
else
  echo "test: the release build and its tests need root (packages, chroot); skipped" >&2
fi

scripts/setup.sh build-asan -DOXLEN_WERROR=ON -DOXLEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2)

# The transport, the commands' loopback consoles, the stand-in console and the signal watch run
# threads; their suites run again under ThreadSanitizer.
threaded=(base client cmd devconsole)
OXLEN_NINJA_TARGETS="${threaded[*]/#/test_}" scripts/setup.sh build-tsan -DOXLEN_WERROR=ON \
  -DOXLEN_THREAD_SANITIZER=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j2 \
  -R "^($(IFS='|'; echo "${threaded[*]}"))\$")

if [[ -f fuzz/CMakeLists.txt ]]; then
  scripts/fuzz.sh 5
fi
