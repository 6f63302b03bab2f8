#pragma once

// The scan shared by the range and subnetwork scans, run as a job of its window: probes every
// address between two addresses on the probe engine, reports them in walk order and moves the
// window's progress bar. The protocol choice is read from an atomic mirror of the radio group when
// an address's probe starts; each probe's reports carry the device list's generation at that start.

#include "discovery/IPAddressing.h"
#include "discovery/RegistryProbe.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Protocol choice of the scan windows' radio groups.
enum ProtocolChoice { protocolSNMP = 0, protocolICMP = 1, protocolBoth = 2 };

class scanIPsThread : public RegistryProbe {
public:
    // `progress` runs on the GUI thread with the number of addresses done.
    scanIPsThread(const Job& job, const IPQuad& first, const IPQuad& last, const QString& community,
                  std::shared_ptr<const std::atomic<int>> protocol, std::int32_t snmpVersion, GenerationView list,
                  std::function<void(int done)> progress, SocketFailure failure);

    // The scan: every address of the walk.
    void Execute() { run(); }

private:
    std::optional<Target> nextTarget() override;
    void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) override;

    AddressWalk walk_;
    std::string community_;
    std::shared_ptr<const std::atomic<int>> protocol_;
    std::int32_t snmpVersion_;
    GenerationView list_;
    std::function<void(int)> progress_;
};
