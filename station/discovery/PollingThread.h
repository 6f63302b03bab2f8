#pragma once

// Re-probing the devices already listed, on the probe engine. A polling pass probes every device
// of the registry by ICMP echo and SNMP: each row is marked "down" when its probe starts, and
// answers mark it "up" through the registry's addDevice, in row order. One pass at a time: a tick
// while a pass runs starts nothing. The probe of a loaded device list works the same way without
// the marks (the loaded rows start "down"). Neither ever waits for the GUI thread.

#include "discovery/ProbeEngine.h"

#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class PollingThread : public ProbeEngine {
    Q_OBJECT
public:
    explicit PollingThread(DeviceProbe& probe) : ProbeEngine(probe) {}

    // Starts a pass unless one is still running.
    static void startPass();
    // Asks the running pass to stop and waits for it (end of the run).
    static void stopAll();
    // Passes running: 0 or 1.
    static int passCount();

private:
    void begin() override;
    std::optional<Target> nextTarget() override;
    void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) override;
    void end() override;

    int rows_ = 0; // grid rows when the pass began: rows added later are not probed by it
    int next_ = 1;
};

class DeviceListProbe : public ProbeEngine {
    Q_OBJECT
public:
    // Addresses with the community and SNMP version to ask them with.
    struct ListedDevice {
        QString address;
        QString community;
        std::int32_t snmpVersion = 0;
    };
    using Devices = std::vector<ListedDevice>;
    DeviceListProbe(DeviceProbe& probe, Devices devices) : ProbeEngine(probe), devices_(std::move(devices)) {}

    // Probes the devices of a loaded list in a worker of its own.
    static void probeList(Devices devices);
    // Asks every running list probe to stop and waits for them (end of the run).
    static void stopAll();

private:
    std::optional<Target> nextTarget() override;
    void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) override;

    Devices devices_;
    std::size_t next_ = 0;
};
