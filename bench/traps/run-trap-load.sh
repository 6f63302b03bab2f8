#!/bin/sh
# Trap load bench (not a test). Builds the bench binary if needed and runs it; the binary moves
# itself into a private network namespace before anything is sent, so every trap stays inside it.
#   bench/traps/run-trap-load.sh [build-dir] [rate ...]
# A build folder given is used as it is configured (it must have the benchmarks on: -DVIREO_BENCH=ON);
# only the default folder, ../build-bench, is configured here, once, when it does not exist yet.
set -e
src=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$src/../build-bench}
[ $# -gt 0 ] && shift
if [ ! -f "$build/CMakeCache.txt" ]; then
    if [ "$build" != "$src/../build-bench" ]; then
        echo "$build is not a configured build folder (cmake -S $src -B $build -G Ninja -DVIREO_BENCH=ON)" >&2
        exit 2
    fi
    cmake -S "$src" -B "$build" -G Ninja -DVIREO_BENCH=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
elif ! grep -q '^VIREO_BENCH:BOOL=ON$' "$build/CMakeCache.txt"; then
    echo "$build has the benchmarks off; configure it with -DVIREO_BENCH=ON or give another folder" >&2
    exit 2
fi
ninja -C "$build" -j2 trap_load_bench
exec "$build/bench/traps/trap_load_bench" "$@"
