#!/bin/bash
# MIB browser walk benchmark: the browser's walk of ifTable on an agent with some 450 interfaces
# (about 10,000 objects) beside snmpwalk -v1 and snmpbulkwalk -v2c of the same subtree, in the same
# run, medians of interleaved repetitions.
#
# Everything runs inside a private network namespace that this script creates (unshare -n): the
# interfaces are veth pairs there, and the agent listens on 127.0.0.1 there.
#
# Usage (as root): bench/mib/run-mib-walk-bench.sh BUILD_DIR [PAIRS] [benchmark flags]
#   BUILD_DIR: a build configured with -DVIREO_BENCH=ON where `ninja mib_walk_bench` was run.
#   PAIRS: veth pairs to make (default 228: 457 interfaces with lo, 10,054 objects in ifTable).
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [PAIRS] [benchmark flags]}
shift
pairs=228
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    pairs=$1
    shift
fi
bench=$(realpath "$build")/bench/mib/mib_walk_bench
[ -x "$bench" ] || { echo "build mib_walk_bench first: ninja -C $build mib_walk_bench" >&2; exit 2; }
command -v snmpwalk >/dev/null || { echo "snmpwalk is needed (apt-get install snmp)" >&2; exit 2; }

if [ "${VIREO_BENCH_PRIVATE_NETWORK:-}" != 1 ]; then
    exec unshare -n env VIREO_BENCH_PRIVATE_NETWORK=1 "$0" "$build" "$pairs" "$@"
fi
if [ "$(ip -o link show | grep -vc ': lo:' || true)" != 0 ]; then
    echo "refusing to run: not inside a fresh private network namespace" >&2
    exit 2
fi

work=$(mktemp -d /tmp/vireo-mib-walk-bench.XXXXXX)
agent_pid=
cleanup() {
    if [ -n "$agent_pid" ]; then
        kill -KILL "$agent_pid" 2>/dev/null || true
        while kill -0 "$agent_pid" 2>/dev/null; do sleep 0.05; done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
for i in $(seq "$pairs"); do
    echo "link add va$i type veth peer name vb$i"
done | ip -batch -
mkdir -p "$work/agent" "$work/tools/cert_indexes"
printf 'agentAddress udp:127.0.0.1:161\nrocommunity public default\n' >"$work/agent/snmpd.conf"
export MIBS= SNMP_PERSISTENT_DIR=$work/tools SNMPCONFPATH=$work/tools

agent_pid=$(
    SNMP_PERSISTENT_DIR=$work/agent /usr/sbin/snmpd -f -Lf "$work/agent/log" -C -c "$work/agent/snmpd.conf" \
        </dev/null >/dev/null 2>&1 &
    echo $!
)
for _ in $(seq 100); do
    snmpget -v1 -c public -t 0.2 -r 0 127.0.0.1 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 && break
    sleep 0.1
done

echo "== $(date -u +%FT%TZ) $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $pairs veth pairs"
"$bench" 127.0.0.1 --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true --benchmark_min_time=0.01 "$@"
