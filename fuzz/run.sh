#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz and runs each for a
# while, starting from the seed corpus. Exits non-zero when any target
# finds a crash, a sanitizer report, a broken invariant, a timeout or a
# memory blow-up; the input is then in build-fuzz/findings/<target>/.
#
#   fuzz/run.sh [SECONDS]     seconds per target, default 60
#
# The inputs each target found interesting accumulate in
# build-fuzz/corpus/<target>/, so a later run continues from them.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DSKEIN_FUZZ=ON \
  -DSKEIN_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_lex fuzz_diff fuzz_args
fuzz/seed.sh

# Longest input per target: a few kilobytes reach every construct while
# keeping the runs fast; the diff target holds two files.
declare -A maxLen=([lex]=16384 [diff]=16384 [args]=1024)

status=0
for t in lex diff args; do
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  log=build-fuzz/fuzz_$t.log
  result=ok
  "build-fuzz/fuzz_$t" -max_total_time="$secs" -max_len="${maxLen[$t]}" \
    -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$t/" \
    "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 || {
    result="FOUND (see $log)"
    status=1
  }
  if [[ $result != ok ]]; then
    # The report and the input's path, for a log that is all CI keeps.
    grep -E 'broken property|ERROR|SUMMARY|Test unit written|Base64' "$log" |
      head -n 20 || true
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$t: ${execs:-?} executions in ${secs} s, $result"
done
exit "$status"
