#pragma once

// The scan worker shared by the range and subnetwork scans: probes every address between two
// addresses in walk order and moves a progress bar. It never waits for the GUI thread: control
// updates are handed over, the protocol choice is read from an atomic mirror of the radio group.

#include "core/GuiThread.h"
#include "discovery/IPAddressing.h"

#include <QPointer>
#include <QString>
#include <atomic>

class QProgressBar;
class QPushButton;
class DeviceProbe;

// Protocol choice of the scan windows' radio groups.
enum ProtocolChoice { protocolSNMP = 0, protocolICMP = 1, protocolBoth = 2 };

class scanIPsThread : public WorkerThread {
    Q_OBJECT
public:
    scanIPsThread(const IPQuad& first, const IPQuad& last, QProgressBar* progressBar, const QString& community,
                  const std::atomic<int>& protocol, DeviceProbe& probe, QPushButton* startButton);

    void Execute() override;

private:
    void probe(const IPQuad& address);
    void setPosition(int position);

    IPQuad first_;
    IPQuad last_;
    QPointer<QProgressBar> progressBar_;
    std::string community_;
    const std::atomic<int>& protocol_;
    DeviceProbe& probe_;
    QPointer<QPushButton> startButton_;
};
