#!/usr/bin/env bash
# Checks the conventions of the source tree that no compiler checks; changes nothing.
#   - every C++ file follows .clang-format (fix with clang-format -i);
#   - the code of src/<folder> (tests aside) includes only its own headers, those of the
#     libraries its oxlen_module line in CMakeLists.txt names, and version/ (which the programs
#     link), so the layers never point back up;
#   - no two files in src/ share a name.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

find src tests devconsole bench fuzz \( -name '*.cc' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror || status=1

while read -r folder deps; do
  for file in src/"$folder"/*.cc src/"$folder"/*.h; do
    [[ -e $file && $file != *_test.cc ]] || continue
    while read -r used; do
      if [[ " $folder version $deps " != *" $used "* ]]; then
        echo "$file: includes $used/, which oxlen_module($folder ...) does not link" >&2
        status=1
      fi
    done < <(sed -n 's|^#include "\([a-z_]*\)/.*|\1|p' "$file" | sort -u)
  done
done < <(sed -n 's/^oxlen_module(\([a-z_]*\)\(.*\))$/\1 \2/p' CMakeLists.txt |
  sed 's/ DEPS / /; s/oxlen_//g')

shared=$(find src \( -name '*.cc' -o -name '*.h' \) -printf '%f\n' | sort | uniq -d)
if [[ -n $shared ]]; then
  echo "files in src/ that share a name: $shared" >&2
  status=1
fi
exit $status
