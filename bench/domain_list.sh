#!/bin/sh
# Builds the program and runs the domain list benchmark: table, -o json and -o yaml beside jq
# on the same generated list, and the table's growth with the list.
# Usage: bench/domain_list.sh [build-dir] [N ...]   (default N: 10000 100000 1000000)
# Needs jq and /usr/bin/time; installs them with apt-get when run as root and they are missing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
[ $# -gt 0 ] && shift

missing=""
command -v jq >/dev/null 2>&1 || missing="$missing jq"
[ -x /usr/bin/time ] || missing="$missing time"
if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq $missing >/dev/null
  else
    echo "domain_list.sh: missing Debian packages:$missing (sudo apt-get install$missing)" >&2
    exit 1
  fi
fi

cmake -S "$root" -B "$build" -G Ninja -DOXLEN_TESTS=OFF >/dev/null
ninja -C "$build" -j2 oxlen-console domain_list_bench >/dev/null
nice -n 19 "$build/bench/domain_list_bench" "$build/oxlen-console" "$@"
