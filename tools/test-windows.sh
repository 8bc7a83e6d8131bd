#!/usr/bin/env bash
# Runs the end-to-end suite, a program of this machine, against the 32-bit
# and the 64-bit Windows programs through Wine (make test-windows), by CTest:
#   tools/test-windows.sh <build folder of the suite> <folder of the Windows builds>
# The programs are <folder>/win32/rezirod.exe and <folder>/win64/rezirod.exe.
set -euo pipefail

build=$(realpath "$1")
winbuild=$(realpath "$2")

# Each .exe is linked statically and needs no DLL beside it: it may import
# only what every Windows system has.
for bits in 32 64; do
  case $bits in
    32) triple=i686-w64-mingw32 ;;
    64) triple=x86_64-w64-mingw32 ;;
  esac
  exe="$winbuild/win$bits/rezirod.exe"
  dlls=$("$triple-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  for dll in $dlls; do
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
      *) echo "test-windows: win$bits/rezirod.exe needs $dll" >&2; exit 1 ;;
    esac
  done
  echo "test-windows: win$bits/rezirod.exe imports only" $dlls
done

# One Wine prefix for the run, made fresh, and one wineserver kept running
# for every test, so that each run of the program starts quickly; both end
# with the run.
export WINEPREFIX="$winbuild/wine-prefix"
export WINEDEBUG=-all
if [ -d "$WINEPREFIX" ]; then
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
fi
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT
wineserver -p
echo "test-windows: making the Wine prefix $WINEPREFIX"
wineboot -i >"$winbuild/wineboot.log" 2>&1

# Each program twice: on its default thread count, and with REZIROD_THREADS=1.
status=0
for bits in 32 64; do
  for threads in default 1; do
    echo "test-windows: the end-to-end suite on win$bits/rezirod.exe under Wine, threads: $threads"
    if [ "$threads" = default ]; then unset REZIROD_THREADS; else export REZIROD_THREADS=$threads; fi
    REZIROD_TOOL="wine \"$winbuild/win$bits/rezirod.exe\"" REZIROD_TOOL_CRLF=1 \
      REZIROD_TOOL_SYSTEM="windows-$bits" \
      ctest --test-dir "$build" -R '^Cli[./]' --output-on-failure -j "$(nproc)" || status=1
  done
done
unset REZIROD_THREADS
exit $status
