#!/usr/bin/env bash
# Sets everything up and shows the program at work: a tour of its commands.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build >/dev/null

bin=build/oxlen-console
run() {
  printf '\n$ oxlen-console %s\n' "$*"
  "$bin" "$@" || true
}
run --help
run version
