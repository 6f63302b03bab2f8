#include "dialogs/TinfoForm.h"

#include "core/Guard.h"
#include "core/GuiThread.h"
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
#include <iterator>
#include <memory>
#include <vector>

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
    // The echo runs on the probe's worker; its reply is shown on the GUI thread.
    ICMPClient.OnReply = [this](TIdIcmpClient& sender, const TReplyStatus& status) {
        runOnGui([this, &sender, status] { ICMPClientReply(sender, status); });
    };
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
}

void TinfoForm::handOver(const QString& address, bool snmp, bool icmp, const QString& community,
                         std::int32_t version)
{
    deviceVersion = version;
    deviceAddress = address;
    deviceSNMP = snmp;
    deviceICMP = icmp;
    deviceCommunity = community;
}

TinfoForm::~TinfoForm()
{
    jobs_.closeAll();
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
    }
    if (deviceSNMP) {
        SNMPGroupBox->setEnabled(true);
        for (TLabeledEdit* e : snmpEdits)
            e->setEnabled(true);
    }
    probe();
}

void TinfoForm::probe()
{
    const int serial = ++probe_;
    if (jobs_.busy()) {
        rerun_ = true; // the probe in flight starts this one when it ends
        return;
    }
    if (!deviceICMP && !deviceSNMP)
        return;
    const bool icmp = deviceICMP;
    const bool snmp = deviceSNMP;
    const std::string address = toBytes(deviceAddress);
    const std::string community = toBytes(deviceCommunity);
    const std::int32_t version = deviceVersion == SnmpVersion::V3 ? SnmpVersion::V3 : SnmpVersion::V1;
    static const char* const oids[] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0",
                                       "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.3.0"};
    auto values = std::make_shared<std::vector<std::string>>();
    jobs_.start(
        [=](const WorkerThread&) {
            if (icmp)
                ICMPrequest(address);
            if (snmp)
                for (const char* oid : oids)
                    values->push_back(scanIPrangeForm->snmpOperations().SNMPGet(address, oid, community, version));
        },
        [this, serial, values] {
            if (rerun_) {
                rerun_ = false;
                probe();
                return;
            }
            if (serial != probe_)
                return;
            TLabeledEdit* const edits[] = {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit,
                                           oidLabeledEdit, contactLabeledEdit, upTimeLabeledEdit};
            for (std::size_t i = 0; i < values->size() && i < std::size(edits); ++i)
                edits[i]->setText(fromBytes((*values)[i]));
        });
}

void TinfoForm::ICMPrequest(const std::string& address)
{
    try {
        ICMPClient.Host = address;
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
    // Answers still on their way are for a dialog already closed.
    ++probe_;
    rerun_ = false;
    hide();
    for (TLabeledEdit* e : {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit, oidLabeledEdit,
                            contactLabeledEdit, upTimeLabeledEdit, ttlLabeledEdit, rttLabeledEdit})
        e->clear();
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Idle"));
}
