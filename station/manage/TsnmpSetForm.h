#pragma once

#include "core/StationForm.h"

#include <QString>
#include <cstdint>

class QPlainTextEdit;
class QPushButton;
class TLabeledEdit;
struct MibNode;

// "SNMP Set": shows the MIB definition of the object behind a table cell and sets a new value
// for that cell's instance.
class TsnmpSetForm : public StationForm {
    Q_OBJECT
public:
    explicit TsnmpSetForm(QWidget* parent = nullptr);

    // Fills the dialog for a cell (its column's node, the cell's value and index suffix) and shows it.
    void showCell(const MibNode& node, const QString& value, const QString& indexSuffix);

    void setButtonClick();
    void okButtonClick();
    void cancelButtonClick();

    TLabeledEdit* nameLabeledEdit;
    TLabeledEdit* oidLabeledEdit;
    TLabeledEdit* typeLabeledEdit;
    TLabeledEdit* accessLabeledEdit;
    QPlainTextEdit* descrMemo;
    TLabeledEdit* communityLabeledEdit;
    TLabeledEdit* valueLabeledEdit;
    QPushButton* setButton;
    QPushButton* okButton;
    QPushButton* cancelButton;

    // Kept from the double-click until the Set button.
    QString pendingIndexSuffix;
    std::uint8_t pendingValueType = 4;
};
