#pragma once

// The subnetwork scan window: a seed address and a mask (typed, or by network class) give the
// range of host addresses, which the range scan's worker probes with the shared clients.

#include "discovery/ScanWindow.h"

#include <QString>
#include <array>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TRadioGroup;

class TseedScanForm : public ScanWindow {
    Q_OBJECT
public:
    explicit TseedScanForm(QWidget* parent = nullptr);

    void FormActivate() override;
    void seedEditChange(QLineEdit* sender);
    void maskEditExit(QLineEdit* sender);
    void classComboBoxSelect();
    void protocolRadioGroupClick() { protocolClick(); }
    void startButtonClick();
    void stopButtonClick() { stopClick(); }

    QGroupBox* seedGroupBox;
    std::array<QLineEdit*, 4> seedEdits;
    std::array<QLineEdit*, 4> maskEdits;
    QLineEdit*& byte1seedIPEdit = seedEdits[0];
    QLineEdit*& byte2seedIPEdit = seedEdits[1];
    QLineEdit*& byte3seedIPEdit = seedEdits[2];
    QLineEdit*& byte4seedIPEdit = seedEdits[3];
    QLineEdit*& byte1seedMaskEdit = maskEdits[0];
    QLineEdit*& byte2seedMaskEdit = maskEdits[1];
    QLineEdit*& byte3seedMaskEdit = maskEdits[2];
    QLineEdit*& byte4seedMaskEdit = maskEdits[3];
    QComboBox* classComboBox;
    QGroupBox* comStringGroupBox;
    QLineEdit* comStringEdit;
    TRadioGroup* protocolRadioGroup;
    QPushButton* startButton;
    QPushButton* stopButton;
    QProgressBar* seedScanProgressBar;
};
