#pragma once

// What the range scan and the subnetwork scan windows share: the community, protocol, Start,
// Stop/Cancel and progress controls, and the scan job they run. Each window's scan is its own:
// its end re-enables this window's Start and hides this window only.

#include "core/Job.h"
#include "core/StationForm.h"
#include "discovery/IPAddressing.h"

#include <atomic>
#include <memory>

class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TRadioGroup;

class ScanWindow : public StationForm {
    Q_OBJECT
public:
    // A scan of this window is under way (until its end step has run, also after a Stop).
    bool scanning() const { return scan_.running(); }
    // Cancels the scan without asking (the close); its end step follows.
    void cancelScan() { scan_.cancel(); }

protected:
    ScanWindow(const QString& caption, int width, int height, QWidget* parent);

    struct Controls {
        QGroupBox* communityBox;
        QLineEdit* community;
        TRadioGroup* protocol;
        TRadioGroup* version; // "SNMP version": v1 or v2c (v2c falls back to v1 per address)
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
    void scanEnded(const QString& status);

    // The radio group's choice, read by the scan before each address.
    std::shared_ptr<std::atomic<int>> protocolChoice_;
    Jobs jobs_;
    JobRef scan_;
};
