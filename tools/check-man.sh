#!/usr/bin/env bash
# Lints manual pages with both formatters; any warning fails:
#   tools/check-man.sh <page>...
set -euo pipefail
status=0
for page in "$@"; do
  mandoc -Tlint -Wwarning "$page" || status=1
  out=$(groff -ww -man -z "$page" 2>&1) || status=1
  if [ -n "$out" ]; then echo "$out" >&2; status=1; fi
  out=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null) || status=1
  if [ -n "$out" ]; then echo "$out" >&2; status=1; fi
done
[ $status -eq 0 ] && echo "check-man: $# page(s) without warnings"
exit $status
