#pragma once

#include "core/StationForm.h"

class QPushButton;
class TLabeledEdit;

// The options dialog: polling interval and the two time-outs.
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
    QPushButton* defaultValuesButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

private:
    void showSettings();
};
