#!/bin/bash
# Discovery benchmark, in one run, side by side:
#  1. the station's range scan over a /24 with four snmpd agents and 250 silent addresses, at
#     500 ms SNMP and 500 ms ICMP time-outs, beside `fping -g -t 500 -r 0` over the same range (and,
#     when asked, `nmap -sn -n`, which takes minutes on a silent /24: some 200 s);
#  2. a polling pass over 1,000 listed devices of which 990 are silent (the four agents and six
#     addresses that answer the echo only), at the same time-outs, beside fping over the same list.
#
# Everything runs inside a private network namespace that this script creates (unshare -n): the
# addresses 10.88.0.0/16 exist only there, routed into a veth link where nothing answers; the
# answering addresses are on "lo". No packet leaves the namespace.
#
# Needs: fping, snmpd and snmpget (Debian packages fping, snmpd, snmp); nmap for --with-nmap.
# Usage (as root): bench/discovery/run-range-scan-bench.sh BUILD_DIR [--with-nmap]
#   BUILD_DIR: a build configured with -DVIREO_BENCH=ON where `ninja range_scan_bench` was run.
#   --with-nmap: nmap -sn -n over the range as well.
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [--with-nmap]}
with_nmap=0
case "${2:-}" in
"") ;;
--with-nmap) with_nmap=1 ;;
*) echo "usage: $0 BUILD_DIR [--with-nmap]" >&2; exit 2 ;;
esac
bench=$(realpath "$build")/bench/discovery/range_scan_bench
src=$(cd "$(dirname "$0")/../.." && pwd)
[ -x "$bench" ] || { echo "build range_scan_bench first: ninja -C $build range_scan_bench" >&2; exit 2; }
tools=fping
[ "$with_nmap" = 1 ] && tools="fping nmap"
for tool in $tools; do
    command -v $tool >/dev/null || { echo "$tool is needed (apt-get install $tool)" >&2; exit 2; }
done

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
ip route add 10.88.0.0/16 via 169.254.200.2 dev vbench0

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

timed() { # label command...: runs the command, prints its wall time and how many lines it printed
    local label=$1
    shift
    local start end lines
    start=$(date +%s.%N)
    lines=$("$@" 2>/dev/null | wc -l || true)
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" -v l="$label" -v n="$lines" 'BEGIN { printf "%s: %.2f s, %s alive\n", l, e - s, n }'
}

echo "== $(date -u +%FT%TZ) range 10.88.1.1 .. 10.88.1.254, 4 agents, $(nproc) cores"
(cd "$work/station" && "$bench" range 10.88.1.1 10.88.1.254 500 500)
timed "fping -g (-t 500 -r 0): 254 addresses" fping -q -a -r 0 -t 500 -g 10.88.1.1 10.88.1.254
if [ "$with_nmap" = 1 ]; then
    timed "nmap -sn -n: 254 addresses" sh -c "nmap -sn -n -oG - 10.88.1.1-254 | grep 'Status: Up'"
fi

# The polling list: 1,000 addresses from 10.88.1.1 on, in walk order; six more of them answer the
# echo (on "lo", no agent).
for a in 10.88.2.10 10.88.2.50 10.88.3.10 10.88.3.50 10.88.4.10 10.88.4.50; do
    ip addr add "$a/32" dev lo
done
list=$work/polled.txt
seq 0 999 | awk '{ printf "10.88.%d.%d\n", 1 + int($1 / 254), 1 + $1 % 254 }' >"$list"
echo "== polling pass over $(wc -l <"$list") listed devices, 10 answering"
(cd "$work/station" && "$bench" list "$list" 500 500)
timed "fping (-t 500 -r 0): the same 1000 addresses" fping -q -a -r 0 -t 500 -f "$list"
