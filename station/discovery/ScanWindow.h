#pragma once

// What the range scan and the subnetwork scan windows share: the community, protocol, Start,
// Stop/Cancel and progress controls, and the scan thread they run.

#include "core/StationForm.h"
#include "discovery/IPAddressing.h"

#include <atomic>
#include <memory>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TRadioGroup;
class V3SecurityBox;
class scanIPsThread;

class ScanWindow : public StationForm {
    Q_OBJECT
public:
    // The most recent scan thread (kept after it ends until the next start, a stop or the close).
    scanIPsThread* currentScanThread() const { return scanThread_.get(); }
    // Asks the scan thread to stop, waits for it (still serving the GUI steps it hands over) and
    // discards it.
    void stopScanThread();
    // A scan of this window is under way.
    bool scanning() const;

protected:
    ScanWindow(const QString& caption, int width, int height, QWidget* parent);
    ~ScanWindow() override;
    // Asks the scan thread to stop and waits for it (end of the run).
    void endScans();

    struct Controls {
        QGroupBox* communityBox;
        QLineEdit* community;
        TRadioGroup* protocol;
        TRadioGroup* version; // "SNMP version": v1, v2c or v3 (v2c falls back to v1 per address)
        V3SecurityBox* v3;    // the SNMPv3 user a v3 scan asks each address with
        QPushButton* start;
        QPushButton* stop;
        QProgressBar* bar;
    };
    // Creates the shared controls and lays the window out below `top`.
    Controls makeControls(QWidget* top, const QString& communityBoxName, const QString& stopName,
                          const QString& barName);

    // The shared handlers.
    void resetControls();
    void protocolClick();
    void startScan(const IPQuad& first, const IPQuad& last);
    void stopClick();

    Controls controls_ {};

private:
    std::atomic<int> protocolChoice_;
    std::unique_ptr<scanIPsThread> scanThread_;
};
