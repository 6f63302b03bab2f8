/*
 * Shows one trap in read-only edits and a drop-down list of its variable bindings. The form is
 * kept and reused: OK hides it, and the next trap fills the same widgets. For each trap
 * clearTrapInfo() has to run before showTrap(), because showTrap() overwrites the edits but
 * appends to the binding list. The texts are copied into the widgets, so the trap may go away
 * while the form is open.
 */
#include "traps/TtrapInfoForm.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "traps/TrapObject.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TtrapInfoForm::TtrapInfoForm(QWidget* parent)
    : StationForm(QStringLiteral("Trap info"), 520, 380, parent)
{
    // Read-only rather than disabled, so the operator can still select and copy the text.
    auto edit = [this](const char* name, const char* caption) {
        auto* e = new TLabeledEdit(QLatin1String(name), QLatin1String(caption), this);
        e->setReadOnly(true);
        return e;
    };
    // Created in tab order.
    hostLabeledEdit = edit("hostLabeledEdit", "host");
    portLabeledEdit = edit("portLabeledEdit", "port");
    communityStringLabeledEdit = edit("communityStringLabeledEdit", "community string");
    timeLabeledEdit = edit("timeLabeledEdit", "time");
    enterpriseLabeledEdit = edit("enterpriseLabeledEdit", "enterprise");
    userLabeledEdit = edit("userLabeledEdit", "user");
    securityLevelLabeledEdit = edit("securityLevelLabeledEdit", "security level");
    versionLabeledEdit = edit("versionLabeledEdit", "version");
    genericTrapCodeLabeledEdit = edit("genericTrapCodeLabeledEdit", "generic trap");
    enterpriseTrapCodeLabeledEdit = edit("enterpriseTrapCodeLabeledEdit", "enterprise trap code");
    auto* mibLabel = new QLabel(QStringLiteral("MIBOID: OIDValue"), this);
    mibComboBox = new QComboBox(this);
    mibComboBox->setObjectName(QStringLiteral("mibComboBox"));
    mibComboBox->setEditable(false);
    // Ties the caption to the combo box, which has no label of its own.
    mibLabel->setBuddy(mibComboBox);
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    // Keeps Qt from making this the dialog's default button just because it has the focus.
    okButton->setAutoDefault(false);

    // Both columns take the edits in the order they were created, so the Tab key runs down the
    // left column and then down the right one.
    auto* left = new QVBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(hostLabeledEdit), static_cast<QWidget*>(portLabeledEdit),
                       static_cast<QWidget*>(communityStringLabeledEdit), static_cast<QWidget*>(timeLabeledEdit),
                       static_cast<QWidget*>(enterpriseLabeledEdit), static_cast<QWidget*>(userLabeledEdit),
                       static_cast<QWidget*>(securityLevelLabeledEdit)})
        left->addWidget(w);
    // The stretch takes up spare height, so the edits stay together at the top when the form is
    // enlarged.
    left->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(versionLabeledEdit);
    right->addWidget(genericTrapCodeLabeledEdit);
    right->addWidget(enterpriseTrapCodeLabeledEdit);
    right->addWidget(mibLabel);
    right->addWidget(mibComboBox);
    right->addStretch();
    right->addWidget(okButton, 0, Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    // Equal stretch factors share the width evenly between the columns.
    layout->addLayout(left, 1);
    layout->addLayout(right, 1);

    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
}

// Also resets the caption, which showTrap() leaves alone; a caption of the caller's own must
// therefore be set after this call.
void TtrapInfoForm::clearTrapInfo()
{
    setWindowTitle(QStringLiteral("Trap info"));
    for (TLabeledEdit* e : {hostLabeledEdit, portLabeledEdit, communityStringLabeledEdit, timeLabeledEdit,
                            enterpriseLabeledEdit, userLabeledEdit, securityLevelLabeledEdit, versionLabeledEdit,
                            genericTrapCodeLabeledEdit, enterpriseTrapCodeLabeledEdit})
        e->clear();
    mibComboBox->clear();
}

// Expects an empty binding list. Without clearTrapInfo() first, a trap with 2 bindings shown after
// one with 3 would leave 5 items, the old ones on top.
void TtrapInfoForm::showTrap(const TrapObject& trap)
{
    hostLabeledEdit->setText(trap.host);
    portLabeledEdit->setText(QString::number(trap.port));
    communityStringLabeledEdit->setText(trap.community);
    timeLabeledEdit->setText(trap.timeText);
    versionLabeledEdit->setText(trapVersionText(trap.version));
    enterpriseLabeledEdit->setText(trap.enterprise);
    // User and security level are filled for SNMPv3 traps by markV3Trap(), which empties the
    // community.
    userLabeledEdit->setText(trap.userName);
    securityLevelLabeledEdit->setText(trap.securityLevel);
    genericTrapCodeLabeledEdit->setText(trapInfoGenericText(trap.genTrap));
    enterpriseTrapCodeLabeledEdit->setText(trap.specTrap);
    // The OIDs decide how many items there are, and values are matched to them by position.
    // value(i) gives an empty text past the end instead of failing, so an OID without a value
    // still appears, followed by a bare colon.
    for (qsizetype i = 0; i < trap.mibOID.size(); ++i)
        mibComboBox->addItem(trap.mibOID[i] + QStringLiteral(": ") + trap.mibValue.value(i));
    // Selects the first binding so that one is visible without opening the list; a trap without
    // bindings gets -1, no selection.
    mibComboBox->setCurrentIndex(mibComboBox->count() > 0 ? 0 : -1);
}

// Only hides the form; the object and its widgets live on for the next trap.
void TtrapInfoForm::okButtonClick()
{
    hide();
    for (TLabeledEdit* e : {hostLabeledEdit, portLabeledEdit, communityStringLabeledEdit, timeLabeledEdit,
                            userLabeledEdit, securityLevelLabeledEdit, genericTrapCodeLabeledEdit,
                            enterpriseTrapCodeLabeledEdit})
        e->clear();
    // Empties the shown text; the items stay until the next trap is shown.
    mibComboBox->setCurrentIndex(-1);
    // Puts the main window's status line back to idle; MainForm must exist by then.
    MainForm->setStatus(QStringLiteral("Idle"));
}
