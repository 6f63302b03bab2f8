#pragma once

#include "core/StationForm.h"

class QPushButton;
class TLabeledEdit;

// The options dialog: polling interval, the two time-outs and the interval of interface graphs.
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
    QPushButton* defaultValuesButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    void showSettings();
};
