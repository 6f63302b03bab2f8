#pragma once

// The probe engine: keeps many device probes in flight at once and waits for all of them with one
// poll(). Each target gets the probe of DeviceProbe (the SNMP gets of sysName, then sysObjectID and
// sysDescr only if sysName answered, and one echo), and its reports are handed on in walk order: a
// target's reports wait until every earlier target is done. The SNMP gets use sockets of their own;
// the echoes go through the process's one ICMP socket (EchoInbox). The vendor table is read when
// the work starts.
//
// The station keeps at most maxInFlight probes in flight in all, whatever number of engines runs:
// each engine takes its share, and an engine started while others run waits for room. The engine
// runs on the thread that calls run() (a job's worker) and ends at once when the thread's work is
// cancelled: probes in flight are abandoned, their sockets closed. A socket that cannot be opened
// (the open-file limit) holds the target back until a probe in flight has ended and is named once
// through failed(), never taken for a device that does not answer.

#include "core/Job.h"
#include "discovery/DeviceProbe.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ProbeEngine {
public:
    // Probes in flight in the whole station at most; each holds an SNMP socket while in flight.
    static constexpr int maxInFlight = 256;

    explicit ProbeEngine(std::string vendorTablePath = "config/Enterprises.txt");
    virtual ~ProbeEngine() = default;

    // Probes every target; returns after the last one or at once when the work is cancelled.
    void run();

protected:
    struct Target {
        std::string address;
        std::string community;
        bool snmp = true;
        bool icmp = true;
        // The echo's report comes before the SNMP probe's (the polling order).
        bool echoFirst = false;
        // The SNMP version to ask in: 0 SNMPv1, 1 SNMPv2c. With v1Fallback, a v2c target whose
        // sysName gets no answer in v2c is asked again in v1 (discovery); without it (polling a
        // known device) it stays in its own version. The report carries the version that answered.
        std::int32_t snmpVersion = 0;
        bool v1Fallback = false;
        // The generation of the device list the target's reports belong to.
        Stamp stamp;
    };

    // The next target in walk order, read when its probe starts; nothing after the last one.
    virtual std::optional<Target> nextTarget() = 0;
    // A target whose probe and all earlier ones are done, with its reports in the order of the
    // one-at-a-time probe; `count` targets are done so far, this one included.
    virtual void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) = 0;
    // A failure the operator must see: a socket that could not be opened (once per run; for the
    // status line), a vendor table that could not be read (for an error box).
    enum class Failure { socket, vendorTable };
    virtual void failed(Failure kind, const QString& text) {}

private:
    std::string vendorTablePath_;
};
