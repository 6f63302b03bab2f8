#!/bin/sh
# Trap load bench (not a test). Builds the bench binary if needed and runs it; the binary moves
# itself into a private network namespace before anything is sent, so every trap stays inside it.
#   bench/traps/run-trap-load.sh [build-dir] [rate ...]
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/../build-bench}
[ $# -gt 0 ] && shift
cmake -S "$src" -B "$build" -G Ninja -DVIREO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$build" -j2 trap_load_bench
exec "$build/bench/traps/trap_load_bench" "$@"
