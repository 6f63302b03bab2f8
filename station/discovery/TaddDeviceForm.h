#pragma once

// The add device dialog: OK probes one address as a job (the dialog says that it is probing and
// the station keeps answering meanwhile) and closes when the probe is over; a device that answers
// is registered by the probe itself. Cancel abandons the probe.

#include "core/Job.h"
#include "core/StationForm.h"

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TRadioGroup;

class TaddDeviceForm : public StationForm {
    Q_OBJECT
public:
    explicit TaddDeviceForm(QWidget* parent = nullptr);

    void IPEditChange(QLineEdit* sender);
    void protocolRadioGroupClick();
    void okButtonClick();
    void cancelButtonClick();
    // Abandons a probe under way (Cancel, the close).
    void cancelProbe();
    bool probing() const { return probe_.running(); }

    QGroupBox* GroupBox1;
    std::array<QLineEdit*, 4> byteEdits;
    QLineEdit*& byte1Edit = byteEdits[0];
    QLineEdit*& byte2Edit = byteEdits[1];
    QLineEdit*& byte3Edit = byteEdits[2];
    QLineEdit*& byte4Edit = byteEdits[3];
    QGroupBox* GroupBox2;
    QLineEdit* communityStrEdit;
    TRadioGroup* protocolRadioGroup;
    TRadioGroup* versionRadioGroup;
    QPushButton* okButton;
    QPushButton* cancelButton;
    // "Probing 10.10.10.4..." while OK's probe is under way.
    QLabel* probingLabel;

private:
    void probeEnded(bool cancelled);

    Jobs jobs_;
    JobRef probe_;
};
