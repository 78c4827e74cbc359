#!/bin/bash
# Runs every fuzz target of a fuzz build for a set time and fails on any
# crash, leak, timeout or sanitizer report. Prints one line per target:
# executions, seconds run, coverage (libFuzzer's cov: figure) and corpus.
#   run_fuzz.sh <fuzz build folder> <seconds per target> [parallel runs]
set -u
build=$1
seconds=$2
parallel=${3:-1}
dir=$build/fuzz
mkdir -p "$dir/corpus" "$dir/logs" "$dir/crashes"

run_one() {
  local target=$1 seconds=$2 dir=$3
  local name=${target#fuzz_}
  local log=$dir/logs/$name.log
  mkdir -p "$dir/corpus/$name"
  # Inputs up to 64 KiB: big enough for several VOC blocks and CELP frames,
  # small enough to keep each run fast; hostile lengths are in the bytes.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:allocator_may_return_null=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/$target" "$dir/corpus/$name" "$dir/seeds/$name" \
      -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$dir/crashes/$name-" >"$log" 2>&1
  local rc=$?
  local execs cov
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  local secs
  secs=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  local corp
  corp=$(ls "$dir/corpus/$name" | wc -l)
  if [ $rc -eq 0 ]; then
    printf '%-14s ok    %10s runs %5ss  %-10s corpus %s\n' "$name" "${execs:-?}" "${secs:-?}" "$cov" "$corp"
  else
    printf '%-14s FAIL  (exit %s) see %s\n' "$name" "$rc" "$log"
    grep -m3 -E 'ERROR|SUMMARY|runtime error|left behind|changed' "$log" | sed 's/^/    /'
    return 1
  fi
}
export -f run_one

targets=$(cd "$dir" && ls fuzz_* | grep -v '\.' )
printf '%s\n' $targets | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$dir" | tee "$dir/report.txt"
! grep -q FAIL "$dir/report.txt"
