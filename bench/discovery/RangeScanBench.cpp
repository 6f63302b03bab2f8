// Probes addresses exactly as the station's range scan and polling pass do (on the probe engine:
// per address the SNMP probe and the echo, many addresses in flight, reports in walk order) and
// prints the wall time and what answered.
// Usage: range_scan_bench range FIRST LAST [SNMP_TIMEOUT_MS ICMP_TIMEOUT_MS]
//        range_scan_bench list FILE [SNMP_TIMEOUT_MS ICMP_TIMEOUT_MS]   (one address a line, polled)
// Sends packets: run it only through run-range-scan-bench.sh, inside the network namespace the
// script creates.

#include "core/Settings.h"
#include "discovery/DeviceProbe.h"
#include "discovery/IPAddressing.h"
#include "discovery/ProbeEngine.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The station's engine over a fixed list of addresses, with the range scan's or the polling
// pass's order of reports.
class BenchEngine : public ProbeEngine {
public:
    BenchEngine(std::vector<std::string> addresses, bool polling, DeviceProbe::Reporter report)
        : addresses_(std::move(addresses)), polling_(polling), report_(std::move(report))
    {
    }
    int finishedCount = 0;

private:
    std::optional<Target> nextTarget() override
    {
        if (next_ >= addresses_.size())
            return std::nullopt;
        Target t;
        t.address = addresses_[next_++];
        t.community = "public";
        t.echoFirst = polling_;
        return t;
    }
    void finished(const Target&, const std::vector<DeviceReport>& reports, int count) override
    {
        for (const DeviceReport& r : reports)
            report_(r);
        finishedCount = count;
    }
    void failed(Failure, const QString& text) override { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }

    std::vector<std::string> addresses_;
    bool polling_;
    DeviceProbe::Reporter report_;
    std::size_t next_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("VIREO_BENCH_PRIVATE_NETWORK")) {
        std::fprintf(stderr, "range_scan_bench sends packets: run it through run-range-scan-bench.sh\n");
        return 2;
    }
    const bool range = argc >= 4 && std::strcmp(argv[1], "range") == 0;
    const bool list = argc >= 3 && std::strcmp(argv[1], "list") == 0;
    if (!range && !list) {
        std::fprintf(stderr, "usage: %s range FIRST LAST [SNMP_MS ICMP_MS] | list FILE [SNMP_MS ICMP_MS]\n", argv[0]);
        return 2;
    }
    std::vector<std::string> addresses;
    int next = 3;
    if (range) {
        const auto first = parseAddress(argv[2]);
        const auto last = parseAddress(argv[3]);
        if (!first || !last) {
            std::fprintf(stderr, "addresses must be dotted IPv4 text\n");
            return 2;
        }
        AddressWalk walk(*first, *last);
        while (const auto a = walk.next())
            addresses.push_back(addressText(*a));
        next = 4;
    } else {
        std::ifstream file(argv[2]);
        for (std::string line; std::getline(file, line);)
            if (!line.empty())
                addresses.push_back(line);
    }
    SNMPtimeout = argc > next ? std::atoi(argv[next]) : defaultSNMPtimeout;
    ICMPtimeout = argc > next + 1 ? std::atoi(argv[next + 1]) : defaultICMPtimeout;

    std::mutex mutex;
    std::set<std::string> snmp, icmp;
    BenchEngine engine(
        addresses, list,
        [&](const DeviceReport& r) {
            std::lock_guard lock(mutex);
            (r.SNMP ? snmp : icmp).insert(r.IP.toStdString() + (r.SNMP ? " " + r.name.toStdString() + " " +
                                                                           r.type.toStdString() + " " + r.vendor.toStdString()
                                                                     : ""));
        });
    // The engine runs on the thread that calls it, as on a job's worker.
    const auto t0 = std::chrono::steady_clock::now();
    engine.run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::printf("station %s: %d addresses, SNMP time-out %d ms, ICMP time-out %d ms, %d in flight at most: %.2f s\n",
                range ? "range scan" : "polling pass", engine.finishedCount, SNMPtimeout.load(), ICMPtimeout.load(),
                ProbeEngine::maxInFlight, seconds);
    std::printf("  SNMP devices: %zu, ICMP devices: %zu\n", snmp.size(), icmp.size());
    for (const auto& s : snmp)
        std::printf("  SNMP %s\n", s.c_str());
    return 0;
}
