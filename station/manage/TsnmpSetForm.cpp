/*
 * Builds a fixed-layout dialog that shows a MIB object's definition and writes a new value to one
 * instance of it over SNMP. showCell stores the target and the value's type in the pending fields;
 * setButtonClick later checks the typed text against them and runs the request as a job, whose
 * status returns in a message box. showCell and closeCell advance cell_, which ties a status to
 * the cell it was sent for. setAllowed_ and setBusy_ together decide whether the Set button is
 * enabled.
 */
#include "manage/TsnmpSetForm.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TextBytes.h"
#include "manage/MibCodes.h"
#include "manage/SnmpAccess.h"
#include "manage/TmanageForm.h"
#include "mib/MibNode.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

QPushButton* button(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Enter in an edit field of a Qt dialog can press an auto-default button; with this off it
    // does not start a Set.
    b->setAutoDefault(false);
    b->setGeometry(geometry);
    return b;
}

TLabeledEdit* labeledEdit(QWidget* parent, const char* name, const QString& caption, QRect geometry, bool readOnly)
{
    auto* e = new TLabeledEdit(QLatin1String(name), caption, parent);
    e->setGeometry(geometry);
    e->setReadOnly(readOnly);
    return e;
}

} // namespace

TsnmpSetForm::TsnmpSetForm(QWidget* parent)
    : StationForm(QStringLiteral("SNMP Set"), 337, 329, parent)
{
    setObjectName(QStringLiteral("snmpSetForm"));
    auto* upper = new QFrame(this);
    upper->setFrameShape(QFrame::StyledPanel);
    upper->setGeometry(0, 0, 337, 184);
    nameLabeledEdit = labeledEdit(upper, "nameLabeledEdit", QStringLiteral("Name"), {8, 4, 130, 40}, true);
    oidLabeledEdit = labeledEdit(upper, "oidLabeledEdit", QStringLiteral("OID"), {8, 48, 130, 40}, true);
    typeLabeledEdit = labeledEdit(upper, "typeLabeledEdit", QStringLiteral("Type"), {8, 92, 130, 40}, true);
    accessLabeledEdit = labeledEdit(upper, "accessLabeledEdit", QStringLiteral("Access"), {8, 136, 130, 40}, true);
    auto* descrLabel = new QLabel(QStringLiteral("Description"), upper);
    descrLabel->setGeometry(146, 4, 185, 16);
    descrMemo = new QPlainTextEdit(upper);
    descrMemo->setObjectName(QStringLiteral("descrMemo"));
    descrMemo->setGeometry(146, 22, 185, 145);
    descrMemo->setReadOnly(true);

    auto* lower = new QFrame(this);
    lower->setFrameShape(QFrame::StyledPanel);
    lower->setGeometry(0, 188, 337, 100);
    // Positions are relative to the parent, so the fields in this frame count from its own corner,
    // while OK and Cancel count from the form's.
    communityLabeledEdit =
        labeledEdit(lower, "communityLabeledEdit", QStringLiteral("Community string"), {8, 4, 150, 40}, false);
    valueLabeledEdit = labeledEdit(lower, "valueLabeledEdit", QStringLiteral("Value"), {8, 50, 240, 40}, false);
    setButton = button(lower, "setButton", QStringLiteral("Set"), {254, 64, 75, 25});
    okButton = button(this, "okButton", QStringLiteral("OK"), {168, 296, 75, 25});
    cancelButton = button(this, "cancelButton", QStringLiteral("Cancel"), {252, 296, 75, 25});

    connect(setButton, &QPushButton::clicked, this, guarded([this] { setButtonClick(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this, guarded([this] { cancelButtonClick(); }));
}

void TsnmpSetForm::showCell(const MibNode& node, const QString& value, const QString& indexSuffix, bool valueInHex)
{
    nameLabeledEdit->setText(node.name);
    oidLabeledEdit->setText(node.oid);
    const AccessView access = accessView(node.access);
    accessLabeledEdit->setText(access.text);
    setAllowed_ = access.set;
    // A cell opened while an earlier Set is still running gets a disabled button; the end of that
    // job enables it if this cell may be set.
    setButton->setEnabled(setAllowed_ && !setBusy_);
    // Without a manage window the target is an empty address with version V1.
    pendingDevice = manageForm ? manageForm->manageIP : QString();
    pendingVersion = manageForm ? manageForm->manageVersion : SnmpVersion::V1;
    // Outdates the stamp of a Set still running, so its success cannot hide the dialog now that it
    // shows another cell.
    cell_.advance();
    const TypeView type = typeView(node.type);
    typeLabeledEdit->setText(type.text);
    pendingValueType = type.valueType;
    // Opens at the description's start.
    descrMemo->setPlainText(node.description);
    // Text typed here for an earlier cell is not carried over.
    communityLabeledEdit->setText(QStringLiteral("private"));
    valueLabeledEdit->setText(value);
    pendingValueInHex = valueInHex;
    pendingIndexSuffix = indexSuffix;
    showForm();
}

void TsnmpSetForm::closeCell()
{
    cell_.advance();
    hide();
}

// The Set runs as a job; the button stays disabled until its status is in. The status box names
// the device and is dropped when the dialog has turned to another cell meanwhile. A value that
// does not fit the object's type is refused with a box before anything is sent.
void TsnmpSetForm::setButtonClick()
{
    const SetValue typed = setValueFor(pendingValueType, valueLabeledEdit->text(), pendingValueInHex, pendingVersion);
    if (!typed.error.isEmpty()) {
        prompts().error(typed.error);
        return;
    }
    // Everything the job needs is copied into locals first. The job captures those copies, so it
    // reads neither the widgets nor the pending fields, which a later showCell may change while it
    // runs.
    const QString device = pendingDevice;
    const std::string address = toBytes(pendingDevice);
    const std::string community = toBytes(communityLabeledEdit->text());
    // The two texts are joined with no separator added, so the dot between column and index must
    // already be in one of them.
    const std::string oid = toBytes(oidLabeledEdit->text() + pendingIndexSuffix);
    const std::string value = typed.value;
    const std::uint8_t type = pendingValueType;
    const std::int32_t version = pendingVersion;
    const Stamp sameCell = cell_.stamp();
    setBusy_ = true;
    setButton->setEnabled(false);
    jobs_.start(
        [=, this](Job& job) {
            const std::string status = stationSnmp().set(address, community, oid, value, type, version);
            job.post(sameCell, [this, device, status] {
                prompts().information(
                    QStringLiteral("SNMP Set status (%1): %2").arg(device, QString::fromStdString(status)));
                // Any other status leaves the dialog open with the typed value, ready for another
                // try.
                if (status == "successful")
                    hide();
            });
        },
        [this](bool) {
            // Runs without the cell's stamp, because the flag must fall even when the status box
            // was dropped; otherwise the button would stay disabled for later cells. setAllowed_
            // is read now, so it is that of the cell shown last.
            setBusy_ = false;
            setButton->setEnabled(setAllowed_);
        });
}

void TsnmpSetForm::okButtonClick()
{
    hide();
}

void TsnmpSetForm::cancelButtonClick()
{
    // Like OK, this leaves cell_ as it is: a Set already started goes on, and its status box still
    // appears.
    hide();
}
