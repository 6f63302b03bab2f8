#pragma once

// Probing devices the station already lists, on the probe engine, each as a job: a polling pass
// (every listed device by ICMP echo and SNMP, each row marked "down" when its probe starts and
// "up" again by its answers, in row order), the probes of a device list loaded from a database,
// and the add-device dialog's probe of one address. Each device's reports carry the device list's
// generation taken when the work was set up, so a device cleared or removed meanwhile is neither
// probed nor brought back.

#include "discovery/RegistryProbe.h"

#include <QString>
#include <cstdint>
#include <vector>

struct ListedDevice {
    QString address;
    QString community;
    std::int32_t snmpVersion = 0;
    Stamp stamp;
};

class DeviceListProbe : public RegistryProbe {
public:
    struct Options {
        bool snmp = true;
        bool icmp = true;
        bool echoFirst = true;   // the polling order: the echo's report first
        bool v1Fallback = false; // a v2c device that does not answer is asked in SNMPv1
        bool markDown = false;   // the polling pass's "down" before each probe
    };
    DeviceListProbe(const Job& job, std::vector<ListedDevice> devices, Options options, SocketFailure failure = {});

    void Execute() { run(); }

private:
    std::optional<Target> nextTarget() override;
    void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) override;

    std::vector<ListedDevice> devices_;
    Options options_;
    std::size_t next_ = 0;
};

// The polling pass.
class PollingThread : public DeviceListProbe {
public:
    PollingThread(const Job& job, std::vector<ListedDevice> devices, SocketFailure failure)
        : DeviceListProbe(job, std::move(devices), Options {true, true, true, false, true}, std::move(failure))
    {
    }
};

// The station's polling passes and list probes (owned by the range scan window, GUI thread).
class DevicePolling {
public:
    // A timer tick: a pass over the devices listed now, unless a pass is still running.
    void startPass();
    bool passRunning() const { return pass_.running(); }
    // Probes the devices of a loaded list, stamped with the list's generation of each.
    void probeList(std::vector<ListedDevice> devices);
    // Passes and list probes running.
    int running() const { return jobs_.running(); }
    // The close: every pass and list probe is cancelled; nothing is waited for.
    void cancelAll() { jobs_.cancelAll(); }

private:
    Jobs jobs_;
    JobRef pass_;
};
