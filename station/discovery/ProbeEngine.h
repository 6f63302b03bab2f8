#pragma once

// The probe engine: a worker that keeps many device probes in flight at once, each on sockets of
// its own, and waits for all of them with one poll(). Each target gets the probe of DeviceProbe
// (the SNMP gets of sysName, then sysObjectID and sysDescr only if sysName answered, and one
// echo), and its reports are handed on in walk order: a target's reports wait until every earlier
// target is done. A stop request keeps new probes from starting; the probes in flight finish or
// time out. The shared clients of the GUI's operations are never used here.

#include "core/GuiThread.h"
#include "discovery/DeviceProbe.h"
#include "protocol/SnmpV3Devices.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProbeEngine : public WorkerThread {
    Q_OBJECT
public:
    // Targets probed at once at most; each holds up to two sockets while in flight.
    static constexpr int maxInFlight = 256;

    explicit ProbeEngine(DeviceProbe& probe) : probe_(probe) {}

    void Execute() final;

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
        // SNMPv3 (version 3): what the operator typed for a scan, made into keys for each agent's
        // engine; none for a known device, asked with the keys the station keeps for it. A known
        // device that answers only to refuse them is reported "auth failed".
        std::shared_ptr<const SnmpV3Profile> v3Profile;
        int row = 0; // the caller's own mark
    };

    // On the worker, before the first probe and after the last one has been handed on.
    virtual void begin() {}
    virtual void end() {}
    // The next target in walk order, read when its probe starts; nothing after the last one.
    virtual std::optional<Target> nextTarget() = 0;
    // A target whose probe and all earlier ones are done, with its reports in the order of the
    // one-at-a-time probe; `count` targets are done so far, this one included.
    virtual void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) = 0;

    DeviceProbe& probe_;
};
