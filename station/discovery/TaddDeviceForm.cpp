/*
 * Lays out the add device dialog and turns its fields into one probe job. OK checks the address
 * and, for SNMPv3, the typed security before anything starts, then hands the job copies of what it
 * needs. While the job runs, OK is disabled and a label names the address. The job's end callback
 * restores both, and it closes the dialog unless the probe was cancelled. Cancel and the close of
 * the station both go through cancelProbe().
 */
#include "discovery/TaddDeviceForm.h"

#include "core/Guard.h"
#include "core/Prompts.h"
#include "core/RadioGroup.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/AddressEdits.h"
#include "discovery/PollingThread.h"
#include "discovery/V3SecurityBox.h"
#include "discovery/scanIPsThread.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>

TaddDeviceForm::TaddDeviceForm(QWidget* parent)
    : StationForm(QStringLiteral("Add device"), 300, 230, parent)
{
    GroupBox1 = new QGroupBox(QStringLiteral("IP"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    const char* texts[] = {"10", "10", "10", "4"};
    for (int i = 0; i < 4; ++i)
        byteEdits[i] = makeByteEdit(GroupBox1, QStringLiteral("byte%1Edit").arg(i + 1), QLatin1String(texts[i]));
    auto* ipGrid = new QGridLayout(GroupBox1);
    layOutByteEdits(ipGrid, 0, 0, byteEdits);

    GroupBox2 = new QGroupBox(QStringLiteral("Community string"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    communityStrEdit = new QLineEdit(QStringLiteral("public"), GroupBox2);
    communityStrEdit->setObjectName(QStringLiteral("communityStrEdit"));
    (new QHBoxLayout(GroupBox2))->addWidget(communityStrEdit);

    // okButtonClick() compares the item index with the protocol constants, so the order of these
    // captions must match their values.
    protocolRadioGroup = new TRadioGroup(QStringLiteral("protocolRadioGroup"), QStringLiteral("Protocol"),
                                         {QStringLiteral("SNMP"), QStringLiteral("ICMP"), QStringLiteral("Both")}, 3, this);
    protocolRadioGroup->setItemIndex(protocolBoth);
    versionRadioGroup = new TRadioGroup(QStringLiteral("versionRadioGroup"), QStringLiteral("SNMP version"),
                                        snmpVersionChoices(), 3, this);
    versionRadioGroup->setItemIndex(0);
    v3Box = new V3SecurityBox(this);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    probingLabel = new QLabel(this);
    probingLabel->setObjectName(QStringLiteral("probingLabel"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2);
    layout->addWidget(protocolRadioGroup);
    layout->addWidget(versionRadioGroup);
    layout->addWidget(v3Box);
    layout->addWidget(probingLabel);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    // Tall enough for every control at its natural height: the edits are never squeezed.
    setFixedHeight(std::max(height(), layout->sizeHint().height()));

    for (QLineEdit* e : byteEdits)
        connect(e, &QLineEdit::textChanged, this, guarded([this, e] { IPEditChange(e); }));
    connect(protocolRadioGroup, &TRadioGroup::clicked, this, guarded([this] { protocolRadioGroupClick(); }));
    // The version shares the protocol's handler, because whether the SNMPv3 fields apply depends
    // on both choices.
    connect(versionRadioGroup, &TRadioGroup::clicked, this, guarded([this] { protocolRadioGroupClick(); }));
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
    connect(cancelButton, &QPushButton::clicked, this, guarded([this] { cancelButtonClick(); }));
}

void TaddDeviceForm::IPEditChange(QLineEdit* sender)
{
    // The flag marks the last byte, the one edit whose range differs from the others.
    checkByteEdit(sender, sender == byte4Edit, QStringLiteral("1 and 255"));
}

void TaddDeviceForm::protocolRadioGroupClick()
{
    // ICMP alone uses neither a community nor a version, so those fields are disabled. The SNMPv3
    // box needs both an SNMP protocol and the third version choice, index 2.
    const bool community = protocolRadioGroup->itemIndex() != protocolICMP;
    GroupBox2->setEnabled(community);
    communityStrEdit->setEnabled(community);
    versionRadioGroup->setEnabled(community);
    v3Box->setActive(community && versionRadioGroup->itemIndex() == 2);
}

void TaddDeviceForm::okButtonClick()
{
    // probe_ refers to a single job, so a second OK during a probe is ignored.
    if (probing())
        return;
    const auto bytes = readByteEdits(byteEdits);
    if (!bytes) {
        QApplication::beep();
        prompts().information(QStringLiteral("Check the given IPs."));
        byte1Edit->setFocus();
        return;
    }
    // The address is rebuilt from the parsed numbers rather than the typed texts, so a byte read
    // as 4 is written "4" however it was typed.
    QStringList parts;
    for (int b : *bytes)
        parts << QString::number(b);
    const QString address = parts.join(QLatin1Char('.'));
    const int choice = protocolRadioGroup->itemIndex();
    const std::int32_t version = snmpVersionOfChoice(versionRadioGroup->itemIndex());
    std::shared_ptr<const SnmpV3Profile> v3;
    // Without a usable profile the dialog stays open with its fields as they are. With ICMP alone
    // the condition stops at its first test, so the SNMPv3 fields are not read.
    if (choice != protocolICMP && version == SnmpVersion::V3 && !(v3 = v3Box->profile()))
        return;
    DeviceListProbe::Options options;
    // "Both" sets both flags, while the other two choices set one each.
    options.snmp = choice == protocolSNMP || choice == protocolBoth;
    options.icmp = choice == protocolICMP || choice == protocolBoth;
    options.echoFirst = false;
    options.v1Fallback = true;
    options.nameRefusals = true;
    if (!MainForm)
        return;
    // The address's stamp is taken here, before the job starts, and travels with the device.
    const ListedDevice device {address, communityStrEdit->text(), version,
                               MainForm->registry().generation().stamp(address), v3};
    okButton->setEnabled(false);
    probingLabel->setText(QStringLiteral("Probing %1...").arg(address));
    // The job captures the device and options by value, so edits made in the dialog meanwhile do
    // not reach a running probe, and the job reads no widget.
    probe_ = jobs_.start([device, options](Job& job) { DeviceListProbe(job, {device}, options).Execute(); },
                         [this](bool cancelled) { probeEnded(cancelled); });
}

// Runs for a finished and for a cancelled probe, so OK is enabled again either way. A cancelled
// one leaves the window and the typed passphrases alone: the dialog may have been opened again
// since.
void TaddDeviceForm::probeEnded(bool cancelled)
{
    okButton->setEnabled(true);
    probingLabel->clear();
    if (!cancelled) {
        v3Box->clearPassphrases();
        hide();
    }
}

void TaddDeviceForm::cancelProbe()
{
    probe_.cancel();
}

void TaddDeviceForm::cancelButtonClick()
{
    cancelProbe();
    // The dialog hides at once, without waiting for the job to notice the cancel; probeEnded()
    // does the rest later.
    hide();
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Idle"));
}
