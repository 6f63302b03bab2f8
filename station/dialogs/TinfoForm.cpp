#include "dialogs/TinfoForm.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "discovery/TscanIPrangeForm.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TinfoForm::TinfoForm(QWidget* parent)
    : StationForm(QStringLiteral("Device info"), 320, 248, parent)
{
    SNMPGroupBox = new QGroupBox(QStringLiteral("SNMP"), this);
    SNMPGroupBox->setObjectName(QStringLiteral("SNMPGroupBox"));
    const auto edit = [](QWidget* box, const char* name, const char* caption, bool readOnly) {
        auto* e = new TLabeledEdit(QLatin1String(name), QLatin1String(caption), box);
        e->setReadOnly(readOnly);
        return e;
    };
    nameLabeledEdit = edit(SNMPGroupBox, "nameLabeledEdit", "name", true);
    descriptionLabeledEdit = edit(SNMPGroupBox, "descriptionLabeledEdit", "description", true);
    oidLabeledEdit = edit(SNMPGroupBox, "oidLabeledEdit", "OID", true);
    locationLabeledEdit = edit(SNMPGroupBox, "locationLabeledEdit", "location", true);
    contactLabeledEdit = edit(SNMPGroupBox, "contactLabeledEdit", "contact", false);
    upTimeLabeledEdit = edit(SNMPGroupBox, "upTimeLabeledEdit", "up-time", false);
    auto* snmpGrid = new QGridLayout(SNMPGroupBox);
    snmpGrid->setContentsMargins(6, 2, 6, 2);
    snmpGrid->setVerticalSpacing(0);
    snmpGrid->addWidget(nameLabeledEdit, 0, 0);
    snmpGrid->addWidget(descriptionLabeledEdit, 1, 0);
    snmpGrid->addWidget(oidLabeledEdit, 2, 0);
    snmpGrid->addWidget(locationLabeledEdit, 0, 1);
    snmpGrid->addWidget(contactLabeledEdit, 1, 1);
    snmpGrid->addWidget(upTimeLabeledEdit, 2, 1);

    ICMPGroupBox = new QGroupBox(QStringLiteral("ICMP"), this);
    ICMPGroupBox->setObjectName(QStringLiteral("ICMPGroupBox"));
    ttlLabeledEdit = edit(ICMPGroupBox, "ttlLabeledEdit", "time to live", true);
    rttLabeledEdit = edit(ICMPGroupBox, "rttLabeledEdit", "round trip time", true);
    auto* icmpRow = new QHBoxLayout(ICMPGroupBox);
    icmpRow->setContentsMargins(6, 2, 6, 2);
    icmpRow->addWidget(ttlLabeledEdit);
    icmpRow->addWidget(rttLabeledEdit);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(2);
    layout->addWidget(SNMPGroupBox);
    layout->addWidget(ICMPGroupBox);
    layout->addWidget(okButton, 0, Qt::AlignHCenter);

    ICMPClient.ReceiveTimeout = 500;
    ICMPClient.OnReply = [this](TIdIcmpClient& sender, const TReplyStatus& status) { ICMPClientReply(sender, status); };
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
}

void TinfoForm::handOver(const QString& address, bool snmp, bool icmp, const QString& community)
{
    deviceAddress = address;
    deviceSNMP = snmp;
    deviceICMP = icmp;
    deviceCommunity = community;
}

void TinfoForm::FormActivate()
{
    TLabeledEdit* const snmpEdits[] = {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit,
                                       oidLabeledEdit, contactLabeledEdit, upTimeLabeledEdit};
    SNMPGroupBox->setEnabled(false);
    ICMPGroupBox->setEnabled(false);
    for (TLabeledEdit* e : snmpEdits)
        e->setEnabled(false);
    ttlLabeledEdit->setEnabled(false);
    rttLabeledEdit->setEnabled(false);

    if (deviceICMP) {
        ICMPGroupBox->setEnabled(true);
        ttlLabeledEdit->setEnabled(true);
        rttLabeledEdit->setEnabled(true);
        ICMPrequest();
    }
    if (deviceSNMP) {
        SNMPGroupBox->setEnabled(true);
        struct Get {
            const char* oid;
            TLabeledEdit* edit;
        };
        const Get gets[] = {
            {"1.3.6.1.2.1.1.5.0", nameLabeledEdit},     {"1.3.6.1.2.1.1.1.0", descriptionLabeledEdit},
            {"1.3.6.1.2.1.1.6.0", locationLabeledEdit}, {"1.3.6.1.2.1.1.2.0", oidLabeledEdit},
            {"1.3.6.1.2.1.1.4.0", contactLabeledEdit},  {"1.3.6.1.2.1.1.3.0", upTimeLabeledEdit},
        };
        for (const Get& g : gets)
            g.edit->setEnabled(true);
        for (const Get& g : gets)
            g.edit->setText(fromBytes(scanIPrangeForm->SNMPGet(toBytes(deviceAddress), g.oid, toBytes(deviceCommunity))));
    }
}

void TinfoForm::ICMPrequest()
{
    try {
        ICMPClient.Host = toBytes(deviceAddress);
        ICMPClient.runEcho(std::string());
    } catch (...) {
    }
}

void TinfoForm::ICMPClientReply(TIdIcmpClient&, const TReplyStatus& AReplyStatus)
{
    if (AReplyStatus.sourceAddress == "0.0.0.0")
        return;
    ttlLabeledEdit->setText(QString::number(AReplyStatus.timeToLive));
    rttLabeledEdit->setText(QString::number(AReplyStatus.roundTripMs));
}

void TinfoForm::okButtonClick()
{
    hide();
    for (TLabeledEdit* e : {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit, oidLabeledEdit,
                            contactLabeledEdit, upTimeLabeledEdit, ttlLabeledEdit, rttLabeledEdit})
        e->clear();
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Idle"));
}
