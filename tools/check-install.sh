#!/usr/bin/env bash
# Installs a build into a fresh prefix and checks what lands where:
#   tools/check-install.sh <build folder> <scratch folder> <program>...
# every program named in bin/, every manual page of man/ in share/man/man1/,
# and nothing else.
set -euo pipefail
build=$1
prefix=$2/prefix
shift 2
src=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
expected=$( (cd "$src/man" && ls ./*.1 | sed 's|^\./|share/man/man1/|'; printf 'bin/%s\n' "$@") | sort)
got=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
if [ "$got" != "$expected" ]; then
  echo "check-install: expected" $expected "got" $got >&2
  exit 1
fi
for program in "$@"; do
  [ -x "$prefix/bin/$program" ] || { echo "check-install: bin/$program is not executable" >&2; exit 1; }
done
for page in "$src"/man/*.1; do
  cmp "$page" "$prefix/share/man/man1/$(basename "$page")"
done
"$prefix/bin/rezirod" -h | grep -q '^Usage: ' || { echo "check-install: the installed program does not run" >&2; exit 1; }
rm -rf "$prefix"
echo "check-install: installed" $got
