#!/bin/bash
# Task-list walk benchmark: the manage window's walk of hrSWRunTable beside snmpwalk -v1 of the same
# seven columns, on one snmpd, in the same run, with the same number of get-next requests; and the
# walk of the same table as an SNMPv2c device (GetBulk) beside snmpbulkwalk -v2c of the same columns,
# and as an SNMPv3 authPriv device (SHA-256, AES-128) beside snmpbulkwalk -v3 with the same user.
#
# Everything runs inside a private network namespace that this script creates (unshare -n); the
# agent listens on 127.0.0.1 there. The agent runs in a PID namespace of its own with a known number
# of sleeping processes, so its task list has a fixed size: the sleepers, plus snmpd itself.
#
# Usage (as root): bench/manage/run-task-list-walk-bench.sh BUILD_DIR [SLEEPERS] [benchmark flags]
#   BUILD_DIR: a build configured with -DVIREO_BENCH=ON where `ninja task_list_walk_bench` was run.
#   SLEEPERS: sleeping processes beside the agent (default 150).
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [SLEEPERS] [benchmark flags]}
shift
sleepers=150
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
    sleepers=$1
    shift
fi
bench=$(realpath "$build")/bench/manage/task_list_walk_bench
[ -x "$bench" ] || { echo "build task_list_walk_bench first: ninja -C $build task_list_walk_bench" >&2; exit 2; }
command -v snmpwalk >/dev/null || { echo "snmpwalk is needed (apt-get install snmp)" >&2; exit 2; }
command -v snmpbulkwalk >/dev/null || { echo "snmpbulkwalk is needed (apt-get install snmp)" >&2; exit 2; }

if [ "${VIREO_BENCH_PRIVATE_NETWORK:-}" != 1 ]; then
    exec unshare -n env VIREO_BENCH_PRIVATE_NETWORK=1 "$0" "$build" "$sleepers" "$@"
fi
# Go on only inside a fresh network namespace: nothing there but lo.
if [ "$(ip -o link show | grep -vc ': lo:' || true)" != 0 ]; then
    echo "refusing to run: not inside a fresh private network namespace" >&2
    exit 2
fi

work=$(mktemp -d /tmp/vireo-task-walk-bench.XXXXXX)
agent_pid=
cleanup() {
    # Ending unshare ends the PID namespace's first process and the sleepers with it.
    if [ -n "$agent_pid" ]; then
        kill -KILL "$agent_pid" 2>/dev/null || true
        while kill -0 "$agent_pid" 2>/dev/null; do sleep 0.05; done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

ip link set lo up
mkdir -p "$work/agent" "$work/tools/cert_indexes"
printf 'agentAddress udp:127.0.0.1:161\nrocommunity public default\ncreateUser vireo SHA-256 vireo-bench-auth AES vireo-bench-priv\nrouser vireo priv\n' >"$work/agent/snmpd.conf"
# The tools read no MIB files and keep their state here.
export MIBS= SNMP_PERSISTENT_DIR=$work/tools SNMPCONFPATH=$work/tools

# Started from a subshell, so that it is no job of this shell and its end is not announced.
agent_pid=$(
    SNMP_PERSISTENT_DIR=$work/agent unshare -p -f --mount-proc --kill-child=SIGKILL sh -c \
        "for i in \$(seq $sleepers); do sleep 100000 & done; exec /usr/sbin/snmpd -f -Lf $work/agent/log -C -c $work/agent/snmpd.conf" \
        </dev/null >/dev/null 2>&1 &
    echo $!
)
for _ in $(seq 100); do
    snmpget -v1 -c public -t 0.2 -r 0 127.0.0.1 1.3.6.1.2.1.1.3.0 >/dev/null 2>&1 && break
    sleep 0.1
done

echo "== $(date -u +%FT%TZ) $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg), $sleepers sleepers"
"$bench" 127.0.0.1 "$@"
