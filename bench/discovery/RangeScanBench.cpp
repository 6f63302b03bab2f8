// Scans an address range exactly as the scan thread does (SNMP probe then echo probe per address,
// in walk order, on the shared clients) and prints the wall time and what answered.
// Usage: range_scan_bench FIRST LAST [SNMP_TIMEOUT_MS ICMP_TIMEOUT_MS]
// Sends packets: run it only through run-range-scan-bench.sh, inside the network namespace the
// script creates.

#include "core/Settings.h"
#include "discovery/DeviceProbe.h"
#include "discovery/IPAddressing.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

int main(int argc, char** argv)
{
    if (!std::getenv("VIREO_BENCH_PRIVATE_NETWORK")) {
        std::fprintf(stderr, "range_scan_bench sends packets: run it through run-range-scan-bench.sh\n");
        return 2;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FIRST LAST [SNMP_TIMEOUT_MS ICMP_TIMEOUT_MS]\n", argv[0]);
        return 2;
    }
    const auto first = parseAddress(argv[1]);
    const auto last = parseAddress(argv[2]);
    if (!first || !last) {
        std::fprintf(stderr, "addresses must be dotted IPv4 text\n");
        return 2;
    }
    SNMPtimeout = argc > 3 ? std::atoi(argv[3]) : defaultSNMPtimeout;
    ICMPtimeout = argc > 4 ? std::atoi(argv[4]) : defaultICMPtimeout;

    std::mutex mutex;
    std::set<std::string> snmp, icmp;
    DeviceProbe probe(
        [&](const DeviceReport& r) {
            std::lock_guard lock(mutex);
            (r.SNMP ? snmp : icmp).insert(r.IP.toStdString() + (r.SNMP ? " " + r.name.toStdString() + " " +
                                                                           r.type.toStdString() + " " + r.vendor.toStdString()
                                                                     : ""));
        },
        [](const std::string& e) { std::fprintf(stderr, "vendor table: %s\n", e.c_str()); });

    int probed = 0;
    const auto t0 = std::chrono::steady_clock::now();
    walkAddresses(
        *first, *last,
        [&](const IPQuad& a, int count) {
            const std::string text = addressText(a);
            probe.SNMPrequest(text, "public");
            probe.ICMPrequest(text);
            probed = count;
        },
        [] { return false; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("station range scan: %d addresses, SNMP time-out %d ms, ICMP time-out %d ms: %.2f s\n", probed,
                SNMPtimeout.load(), ICMPtimeout.load(), seconds);
    std::printf("  SNMP devices: %zu, ICMP devices: %zu\n", snmp.size(), icmp.size());
    for (const auto& s : snmp)
        std::printf("  SNMP %s\n", s.c_str());
    return 0;
}
