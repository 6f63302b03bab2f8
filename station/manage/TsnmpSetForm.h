#pragma once

#include "core/Job.h"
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

    // Fills the dialog for a cell (its column's node, the cell's value and index suffix) of the
    // device the manage window shows, and shows it. `valueInHex`: the value shows in hexadecimal
    // bytes that are no printable text (a Set of it writes those bytes).
    void showCell(const MibNode& node, const QString& value, const QString& indexSuffix, bool valueInHex = false);
    // Closes the dialog when the manage window turns to another device.
    void closeCell();
    // A Set has not finished yet.
    bool busy() const { return jobs_.busy(); }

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

    // Kept from the double-click until the Set button: the index suffix, the value tag the object's
    // syntax names and whether the value shows in hexadecimal.
    QString pendingIndexSuffix;
    std::uint8_t pendingValueType = 4;
    bool pendingValueInHex = false;
    // The device of the cell: a Set goes there whatever the manage window shows meanwhile.
    QString pendingDevice;
    std::int32_t pendingVersion = 0; // and its SNMP version

private:
    bool setAllowed_ = false;
    bool setBusy_ = false;
    // A new one with every cell shown or closed: a Set's status box belongs to its cell.
    Generation cell_;
    Jobs jobs_;
};
