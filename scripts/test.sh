#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and end-to-end suites, the same suites built
# with AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."

# Our own builds treat every compiler warning as an error.
scripts/setup.sh build -DOXLEN_WERROR=ON
(cd build && ctest --output-on-failure -j2)

scripts/setup.sh build-asan -DOXLEN_WERROR=ON -DOXLEN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j2)

if [[ -f fuzz/CMakeLists.txt ]]; then
  scripts/fuzz.sh 5
fi
