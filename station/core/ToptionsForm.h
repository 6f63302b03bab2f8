#pragma once

#include "core/StationForm.h"

class QPushButton;
class TLabeledEdit;
class TrapUsersPanel;

// The options dialog: polling interval, the two time-outs, the interval of interface graphs and the
// SNMPv3 trap users.
class ToptionsForm : public StationForm {
    Q_OBJECT
public:
    explicit ToptionsForm(QWidget* parent = nullptr);

    void FormActivate() override;
    void defaultValuesButtonClick();
    void okButtonClick();
    void cancelButtonClick();

    TLabeledEdit* pollingIntervalLabeledEdit;
    TLabeledEdit* SNMPtimeoutLabeledEdit;
    TLabeledEdit* ICMPtimeoutLabeledEdit;
    TLabeledEdit* graphIntervalLabeledEdit;
    TrapUsersPanel* trapUsersPanel;
    QPushButton* defaultValuesButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    void showSettings();
};
