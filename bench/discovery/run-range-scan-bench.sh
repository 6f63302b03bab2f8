#!/bin/bash
# Range scan benchmark: the station's range scan over a /24 with four snmpd agents and 250 silent
# addresses, at the default time-outs (500 ms SNMP, 500 ms ICMP), beside fping -g over the same range
# with the same time-out, in the same run.
#
# Everything runs inside a private network namespace that this script creates (unshare -n): the
# range 10.88.1.0/24 exists only there, routed into a veth link where nothing answers; the agents'
# addresses are on "lo". No packet leaves the namespace.
#
# Usage (as root): bench/discovery/run-range-scan-bench.sh BUILD_DIR
#   BUILD_DIR: a build configured with -DVIREO_BENCH=ON where `ninja range_scan_bench` was run.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR}
bench=$(realpath "$build")/bench/discovery/range_scan_bench
src=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$bench" ] || { echo "build range_scan_bench first: ninja -C $build range_scan_bench" >&2; exit 2; }
command -v fping >/dev/null || { echo "fping is needed (apt-get install fping)" >&2; exit 2; }

if [ "${VIREO_BENCH_PRIVATE_NETWORK:-}" != 1 ]; then
    exec unshare -n env VIREO_BENCH_PRIVATE_NETWORK=1 "$0" "$@"
fi
# Go on only inside a fresh network namespace: nothing there but lo.
if [ "$(ip -o link show | grep -vc ': lo:' || true)" != 0 ]; then
    echo "refusing to run: not inside a fresh private network namespace" >&2
    exit 2
fi

work=$(mktemp -d /tmp/vireo-range-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
# The silent link: a gateway whose neighbour entry names a MAC nobody has, so frames are dropped
# and no ICMP error ever comes back.
ip link add vbench0 type veth peer name vbench1
ip link set vbench0 up
ip link set vbench1 up
ip addr add 169.254.200.1/30 dev vbench0
ip neigh replace 169.254.200.2 lladdr 02:00:00:00:5e:99 nud permanent dev vbench0
ip route add 10.88.1.0/24 via 169.254.200.2 dev vbench0

agent() { # address name descr objectid
    local dir=$work/$1
    mkdir -p "$dir/state"
    cat >"$dir/snmpd.conf" <<CONF
agentAddress udp:$1:161
rocommunity public default
sysName $2
sysDescr $3
sysObjectID $4
CONF
    ip addr add "$1/32" dev lo
    SNMP_PERSISTENT_DIR=$dir/state SNMPCONFPATH=$dir MIBS= /usr/sbin/snmpd -f -Lf "$dir/log" -C -c "$dir/snmpd.conf" &
    pids+=($!)
}
agent 10.88.1.20 edge-gw "Cisco IOS Software, Router" 1.3.6.1.4.1.9.1.209
agent 10.88.1.80 lab-laser "HP ETHERNET MULTI-ENVIRONMENT" 1.3.6.1.4.1.11.2.3.9.1
agent 10.88.1.140 files "Hardware: x86 Family 6 - Software: Windows 2000 Server" 1.3.6.1.4.1.311.1.1.3.1.2
agent 10.88.1.200 vireo-agent "Linux vireo-agent 6.1.0 x86_64" 1.3.6.1.4.1.8072.3.2.10
for a in 10.88.1.20 10.88.1.80 10.88.1.140 10.88.1.200; do
    for _ in $(seq 50); do
        MIBS= snmpget -v1 -c public -t 0.2 -r 0 "$a" 1.3.6.1.2.1.1.5.0 >/dev/null 2>&1 && break
        sleep 0.1
    done
done

# The station reads its vendor table relative to its working directory.
mkdir -p "$work/station/config"
cp "$src/station/data/config/Enterprises.txt" "$work/station/config/"

echo "== $(date -u +%FT%TZ) range 10.88.1.1 .. 10.88.1.254, 4 agents, $(nproc) cores"
(cd "$work/station" && "$bench" 10.88.1.1 10.88.1.254 500 500)

start=$(date +%s.%N)
alive=$(fping -q -a -r 0 -t 500 -g 10.88.1.1 10.88.1.254 2>/dev/null | wc -l || true)
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" -v a="$alive" 'BEGIN { printf "fping -g (-t 500 -r 0): 254 addresses: %.2f s, %s alive\n", e - s, a }'
