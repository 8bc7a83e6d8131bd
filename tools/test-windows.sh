#!/usr/bin/env bash
# Runs the end-to-end suite, a program of this machine, against the 32-bit
# and the 64-bit Windows programs through Wine (make test-windows), by CTest:
#   tools/test-windows.sh <build folder of the suite> <folder of the Windows builds>
# The programs are <folder>/win32/rezirod.exe and <folder>/win64/rezirod.exe,
# with rezirod-import.exe beside each; rezirod_png_check.exe there runs the
# PNG reader tests.
set -euo pipefail

build=$(realpath "$1")
winbuild=$(realpath "$2")

# Each .exe is linked statically and needs no DLL beside it: it may import
# only what every Windows system has. rezirod.exe takes nothing more than
# the C runtime and kernel32; the programs that read PNG files also take
# ole32.dll, the COM runtime through which they reach the system's imaging
# component (WIC).
check_imports() {  # <exe> <DLL allowed besides the C runtime and kernel32>...
  local exe=$1 dlls dll allowed ok
  shift
  dlls=$("$triple-objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  for dll in $dlls; do
    ok=0
    case "${dll,,}" in
      kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ok=1 ;;
    esac
    for allowed in "$@"; do [ "${dll,,}" = "$allowed" ] && ok=1; done
    if [ "$ok" -ne 1 ]; then
      echo "test-windows: ${exe#"$winbuild"/} needs $dll" >&2
      exit 1
    fi
  done
  echo "test-windows: ${exe#"$winbuild"/} imports only" $dlls
}
for bits in 32 64; do
  case $bits in
    32) triple=i686-w64-mingw32 ;;
    64) triple=x86_64-w64-mingw32 ;;
  esac
  check_imports "$winbuild/win$bits/rezirod.exe"
  check_imports "$winbuild/win$bits/rezirod_png_check.exe" ole32.dll
  check_imports "$winbuild/win$bits/rezirod-import.exe" ole32.dll
done

# Wine's loader must have the fixed addresses of a Windows process (the
# shared user data page at 0x7ffe0000 among them) free as it starts. This
# system's Wine has no preloader to reserve them, so with the address space
# laid out at random a few starts in ten thousand find one taken and end at
# once with status 1 and no word, which a test reads as the program's own
# silent failure. Without the random layout (setarch -R, which becomes the
# loader by exec, so that the tests' signals still reach it) the layout is
# the same at every start, and those addresses free.
fixed_layout="setarch -R"
if ! setarch -R true 2>/dev/null; then
  echo "test-windows: this system will not turn the random layout off; a start of Wine may fail now and then"
  fixed_layout=""
fi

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
$fixed_layout wineboot -i >"$winbuild/wineboot.log" 2>&1

# Unix names are UTF-8 (Wine converts the command line and file names from
# the locale's character set).
export LC_ALL=C.UTF-8

# The extractor twice: on its default thread count, and with REZIROD_THREADS=1.
status=0
for bits in 32 64; do
  # The tests signal the program's process (Wine turns SIGINT into Ctrl+C):
  # `wine` runs a 32-bit program in its own process, but starts a 64-bit one
  # in another, so that one is run by the 64-bit loader itself.
  loader="$fixed_layout wine"
  if [ $bits = 64 ] && [ -x /usr/lib/wine/wine64 ]; then loader="$fixed_layout /usr/lib/wine/wine64"; fi
  for threads in default 1; do
    echo "test-windows: the end-to-end suite on win$bits/rezirod.exe under Wine, threads: $threads"
    if [ "$threads" = default ]; then unset REZIROD_THREADS; else export REZIROD_THREADS=$threads; fi
    REZIROD_TOOL="$loader \"$winbuild/win$bits/rezirod.exe\"" REZIROD_TOOL_CRLF=1 \
      REZIROD_TOOL_SYSTEM="windows-$bits" \
      ctest --test-dir "$build" -R '^Cli[./]' --output-on-failure -j "$(nproc)" || status=1
  done
  unset REZIROD_THREADS
  echo "test-windows: the PNG reader tests on win$bits/rezirod_png_check.exe under Wine"
  REZIROD_PNG_CHECK="$fixed_layout wine \"$winbuild/win$bits/rezirod_png_check.exe\"" \
    ctest --test-dir "$build" -R '^PngCheck[./]' --output-on-failure -j "$(nproc)" || status=1
  # The importer's suite, with the extractor of the same build beside it. The
  # Windows programs read DDS images; the PNG cases skip when they say so.
  echo "test-windows: the importer's end-to-end suite on win$bits/rezirod-import.exe under Wine"
  REZIROD_TOOL="$fixed_layout wine \"$winbuild/win$bits/rezirod.exe\"" \
    REZIROD_IMPORT_TOOL="$fixed_layout wine \"$winbuild/win$bits/rezirod-import.exe\"" REZIROD_TOOL_CRLF=1 \
    REZIROD_TOOL_SYSTEM="windows-$bits" \
    ctest --test-dir "$build" -R '^ImportCli[./]' --output-on-failure -j "$(nproc)" || status=1
done
unset REZIROD_THREADS
exit $status
