#pragma once

// The add device dialog: probes one address on the GUI thread with the shared probes; a device
// that answers is registered by the probe itself.

#include "core/StationForm.h"

#include <array>

class QGroupBox;
class QLineEdit;
class QPushButton;
class TRadioGroup;
class V3SecurityBox;

class TaddDeviceForm : public StationForm {
    Q_OBJECT
public:
    explicit TaddDeviceForm(QWidget* parent = nullptr);

    void IPEditChange(QLineEdit* sender);
    void protocolRadioGroupClick();
    void okButtonClick();
    void cancelButtonClick();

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
    V3SecurityBox* v3Box; // enabled when the version is v3
    QPushButton* okButton;
    QPushButton* cancelButton;
};
