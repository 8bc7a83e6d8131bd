#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format says;
# lists those that are not and fails:
#   tools/check-format.sh [source folder]
# The formatter is pinned to one version: another lays some lines out
# otherwise. `clang-format-14 -i FILE` lays a file out.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
format=clang-format-14
if ! command -v "$format" >/dev/null; then
  echo "check-format: $format is not installed (apt-get install clang-format-14)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
fi
status=0
for file in "${files[@]}"; do
  if ! "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1; then
    echo "check-format: $file is not laid out as .clang-format says" >&2
    status=1
  fi
done
[ $status -eq 0 ] && echo "check-format: ${#files[@]} files as .clang-format lays them out"
exit $status
