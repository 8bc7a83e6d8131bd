#!/usr/bin/env bash
# Installs the Debian packages that are missing for a task: build, test, demo, fuzz.
# Nothing is done when everything is already there.
set -euo pipefail

packages=()
for task in "$@"; do
  case "$task" in
    build) packages+=(g++ cmake ninja-build make) ;;
    test)  packages+=(g++ cmake ninja-build make libgtest-dev libbenchmark-dev imagemagick python3-pil) ;;
    demo)  packages+=(g++ cmake ninja-build make imagemagick) ;;
    fuzz)  packages+=(cmake ninja-build make clang-14 libclang-rt-14-dev) ;;
    *) echo "install-deps: unknown task '$task'" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
