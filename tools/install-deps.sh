#!/usr/bin/env bash
# Installs the Debian packages that are missing for a task: build, test, demo,
# fuzz, windows (the cross compilers of the Windows programs), wine (to run them),
# web (the page: emscripten, stb's headers, node) and browser (the page's tests:
# Chromium, driven from node).
# Nothing is done when everything is already there.
set -euo pipefail

packages=()
i386=0
for task in "$@"; do
  case "$task" in
    build) packages+=(g++ cmake ninja-build make pkg-config libspng-dev liblcms2-dev libisal-dev libdeflate-dev) ;;
    test)  packages+=(g++ cmake ninja-build make pkg-config libspng-dev liblcms2-dev libisal-dev libdeflate-dev zlib1g-dev libstb-dev libgtest-dev libbenchmark-dev
                     imagemagick python3-pil libnvtt-bin mandoc groff-base man-db
                     fonts-dejavu-core pngquant gimp clang-format-14) ;;
    demo)  packages+=(g++ cmake ninja-build make imagemagick fonts-dejavu-core) ;;
    # zlib compresses the Windows programs' PNG files, cross-built by Debian.
    windows) packages+=(cmake ninja-build make g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev) ;;
    # The 32-bit program runs on Wine's 32-bit loader, from Debian's i386 architecture.
    wine)  packages+=(wine wine32:i386 wine64); i386=1 ;;
    web)   packages+=(cmake ninja-build make emscripten libstb-dev nodejs) ;;
    # npm comes with some builds of node; Debian's node needs Debian's npm.
    browser) packages+=(chromium nodejs imagemagick python3)
             command -v npm >/dev/null || packages+=(npm) ;;
    fuzz)  packages+=(cmake ninja-build make clang-14 libclang-rt-14-dev pkg-config libspng-dev liblcms2-dev libisal-dev libdeflate-dev) ;;
    *) echo "install-deps: unknown task '$task'" >&2; exit 2 ;;
  esac
done

# The page's tests drive Chromium with puppeteer-core, pinned in
# tests/web/package-lock.json; it never downloads a browser of its own.
node_deps() {
  local dir
  dir=$(cd "$(dirname "$0")/../tests/web" && pwd)
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.rezirod-lock" && return 0
  echo "install-deps: npm ci in tests/web" >&2
  (cd "$dir" && PUPPETEER_SKIP_DOWNLOAD=1 PUPPETEER_SKIP_CHROME_DOWNLOAD=1 \
     PUPPETEER_SKIP_CHROME_HEADLESS_SHELL_DOWNLOAD=1 npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  cp "$dir/package-lock.json" "$dir/node_modules/.rezirod-lock"
}
browser=0
for task in "$@"; do [ "$task" = browser ] && browser=1; done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  [ "$browser" -eq 1 ] && node_deps
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "install-deps: installing ${missing[*]}" >&2
if [ "$i386" -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
[ "$browser" -eq 1 ] && node_deps
exit 0
