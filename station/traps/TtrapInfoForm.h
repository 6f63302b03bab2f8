#pragma once

#include "core/StationForm.h"

class QComboBox;
class QPushButton;
class TLabeledEdit;
class TrapObject;

// Shows every field of one trap. Holds copies of the texts, no reference to the record.
class TtrapInfoForm : public StationForm {
    Q_OBJECT
public:
    explicit TtrapInfoForm(QWidget* parent = nullptr);

    // Caption "Trap info", every edit empty, no binding items.
    void clearTrapInfo();
    // Fills the edits and the binding list from the trap (the caption is the caller's).
    void showTrap(const TrapObject& trap);
    void okButtonClick();

    TLabeledEdit* hostLabeledEdit;
    TLabeledEdit* portLabeledEdit;
    TLabeledEdit* communityStringLabeledEdit;
    TLabeledEdit* timeLabeledEdit;
    TLabeledEdit* enterpriseLabeledEdit;
    // An SNMPv3 notification's user and security level.
    TLabeledEdit* userLabeledEdit;
    TLabeledEdit* securityLevelLabeledEdit;
    TLabeledEdit* versionLabeledEdit;
    TLabeledEdit* genericTrapCodeLabeledEdit;
    TLabeledEdit* enterpriseTrapCodeLabeledEdit;
    QComboBox* mibComboBox;
    QPushButton* okButton;
};
