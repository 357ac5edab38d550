#!/bin/sh
# Builds the program and runs the list bounds benchmark: completion, deploy's look-up and the
# table on lists shaped to cost time or memory (long lists, names holding tabs or line breaks).
# Usage: bench/list_bounds.sh [build-dir] [scale [word]]   (scale 1 by default: up to 4,000,000
# records; with a word, only the cases whose label holds it)
# Needs /usr/bin/time; installs it with apt-get when run as root and it is missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
scale=${2:-1}

if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq time >/dev/null
  else
    echo "list_bounds.sh: missing Debian package: time (sudo apt-get install time)" >&2
    exit 1
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DOXLEN_TESTS=OFF >/dev/null
ninja -C "$build" -j2 oxlen-console list_bounds_bench >/dev/null
nice -n 19 "$build/bench/list_bounds_bench" "$build/oxlen-console" "$scale" "${3:-}"
