#pragma once

// The scan worker shared by the range and subnetwork scans: probes every address between two
// addresses on the probe engine, reports them in walk order and moves a progress bar. It never
// waits for the GUI thread: control updates are handed over, the protocol choice is read from an
// atomic mirror of the radio group when an address's probe starts.

#include "discovery/IPAddressing.h"
#include "discovery/ProbeEngine.h"

#include <QPointer>
#include <QString>
#include <atomic>
#include <cstdint>

class QProgressBar;
class QPushButton;

// Protocol choice of the scan windows' radio groups.
enum ProtocolChoice { protocolSNMP = 0, protocolICMP = 1, protocolBoth = 2 };

class scanIPsThread : public ProbeEngine {
    Q_OBJECT
public:
    scanIPsThread(const IPQuad& first, const IPQuad& last, QProgressBar* progressBar, const QString& community,
                  const std::atomic<int>& protocol, std::int32_t snmpVersion, DeviceProbe& probe,
                  QPushButton* startButton);

    // The SNMPv3 user each address is asked with when the version is 3; set before start.
    std::shared_ptr<const SnmpV3Profile> v3Profile;

private:
    void begin() override;
    std::optional<Target> nextTarget() override;
    void finished(const Target& target, const std::vector<DeviceReport>& reports, int count) override;
    void end() override;
    void setPosition(int position);

    IPQuad first_;
    IPQuad last_;
    AddressWalk walk_;
    QPointer<QProgressBar> progressBar_;
    std::string community_;
    const std::atomic<int>& protocol_;
    std::int32_t snmpVersion_;
    QPointer<QPushButton> startButton_;
};
