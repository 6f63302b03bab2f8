#!/bin/bash
# Builds the fuzzers with clang and runs each for a bounded number of executions on its seed corpus.
# Usage: fuzz/run-bounded.sh [runs per fuzzer, default 200000] [build folder, default build/fuzz]
# Each fuzzer also stops after VIREO_FUZZ_SECONDS seconds (default 60).
# Exits non-zero when a fuzzer finds a crash (the reproducer is left in the build folder).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-200000}"
build="${2:-$root/build/fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVIREO_FUZZ=ON -DVIREO_TESTS=OFF -DVIREO_BENCH=OFF >/dev/null
ninja -C "$build" -j"${VIREO_JOBS:-2}" fuzzers
status=0
for seeds in "$root"/fuzz/corpus/*_fuzzer; do
  name="$(basename "$seeds")"
  exe="$(find "$build/fuzz" -type f -name "$name" -perm -u+x | head -n 1)"
  [[ -n "$exe" ]] || continue
  # New inputs go to a scratch corpus; the committed seeds are only read.
  scratch="$(dirname "$exe")/$name.corpus"
  mkdir -p "$scratch"
  echo "== $name: $runs runs"
  log="$(dirname "$exe")/$name.log"
  if (cd "$(dirname "$exe")" && "$exe" -runs="$runs" -seed=1 -max_total_time="${VIREO_FUZZ_SECONDS:-60}" -max_len=2048 -print_final_stats=1 "$scratch" "$seeds" >"$log" 2>&1); then
    grep -E 'stat::number_of_executed_units|stat::average_exec_per_sec|Done' "$log" || true
  else
    tail -n 40 "$log"
    echo "!! $name found a problem (log: $log)"
    status=1
  fi
done
exit $status
