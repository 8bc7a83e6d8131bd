#!/usr/bin/env bash
# A bounded, reproducible run of one of the fuzz targets. Inputs are
# at most 1 MiB unless the flags say otherwise (-max_len).
#
#   fuzz/run-fuzzer.sh <fuzzer> <seed corpus> <work folder> <seconds> <random seed> [libFuzzer flags]
#
# The run starts from the seed corpus alone (the work folder's corpus is made
# afresh), so that the same seed on the same build repeats the same run up to
# the time limit. New inputs go to <work>/corpus, the fuzzer's output to
# <work>/fuzz.log. A crash, a sanitizer report, a broken invariant, a leak, an
# allocation of more than 2 MiB by the target (fuzz/allocation_bound.h) or an
# input that takes over 30 s is written to <work>/artifacts/ and fails the
# run; replay one with `<fuzzer> <artifact>`, and keep it in fuzz/regressions/
# once fixed. libFuzzer's own -malloc_limit_mb is left at its default, the
# RSS limit: it counts libFuzzer's buffers too, which grow past 2 MiB.
set -euo pipefail
if [ $# -lt 5 ]; then
  echo "usage: $0 <fuzzer> <seed corpus> <work folder> <seconds> <random seed> [libFuzzer flags]" >&2
  exit 2
fi
fuzzer=$1 seeds=$2 work=$3 seconds=$4 seed=$5
shift 5
rm -rf "$work/corpus"
mkdir -p "$work/corpus" "$work/artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
echo "fuzz: $seconds s from seed $seed over $(ls "$seeds" | wc -l) seeds; log in $work/fuzz.log"
status=0
"$fuzzer" \
  -seed="$seed" \
  -max_total_time="$seconds" \
  -max_len=1048576 \
  -rss_limit_mb=2048 \
  -timeout=30 \
  -use_value_profile=1 \
  -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" \
  "$@" \
  "$work/corpus" "$seeds" >"$work/fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: FAILED (status $status); the input is in $work/artifacts/" >&2
  exit "$status"
fi
grep -E '^#[0-9]+' "$work/fuzz.log" | tail -n 1
grep -E '^stat::' "$work/fuzz.log" || true
echo "fuzz: no finding; corpus $(ls "$work/corpus" | wc -l) new inputs"
