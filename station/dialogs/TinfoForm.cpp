/*
 * Asks one device for its system values and an echo, and shows the answers. handOver() stores what
 * to ask and must come before the activation, since without a protocol FormActivate() starts
 * nothing. FormActivate() copies those values into a job, which runs the echo first and the SNMP
 * gets after it, and posts each answer back to the form by itself, so the fields fill one by one.
 * okButtonClick() ends the asking and leaves the form hidden and empty.
 */
#include "dialogs/TinfoForm.h"

#include "core/Guard.h"
#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "discovery/SnmpOperations.h"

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
    // Creates one captioned edit inside the given group box; its parent is the box, so the box
    // owns it.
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

    // These settings are only a pattern: FormActivate() copies the time-out and the port into the
    // client that does the echo.
    ICMPClient.ReceiveTimeout = 500;
    ICMPClient.Port = 7;
    connect(okButton, &QPushButton::clicked, this, guarded([this] { okButtonClick(); }));
}

// Only stores the values and empties the fields; nothing is asked until FormActivate() runs.
void TinfoForm::handOver(const QString& address, bool snmp, bool icmp, const QString& community)
{
    deviceAddress = address;
    deviceSNMP = snmp;
    deviceICMP = icmp;
    deviceCommunity = community;
    // Makes answers to an earlier asking out of date before the fields are cleared, so that none
    // of them can show up under the new device.
    shown_.advance();
    clearEdits();
}

void TinfoForm::clearEdits()
{
    for (TLabeledEdit* e : {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit, oidLabeledEdit,
                            contactLabeledEdit, upTimeLabeledEdit, ttlLabeledEdit, rttLabeledEdit})
        e->clear();
}

// Restarts the asking with the values last handed over. The fields are not cleared here, so on a
// repeated activation the old values stay until new answers replace them.
void TinfoForm::FormActivate()
{
    TLabeledEdit* const snmpEdits[] = {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit,
                                       oidLabeledEdit, contactLabeledEdit, upTimeLabeledEdit};
    // A group whose protocol the device does not use is greyed out together with its edits.
    SNMPGroupBox->setEnabled(deviceSNMP);
    for (TLabeledEdit* e : snmpEdits)
        e->setEnabled(deviceSNMP);
    ICMPGroupBox->setEnabled(deviceICMP);
    ttlLabeledEdit->setEnabled(deviceICMP);
    rttLabeledEdit->setEnabled(deviceICMP);

    // The asking of an earlier activation ends; its answers are not shown any more.
    jobs_.cancelAll();
    shown_.advance();
    // Tested only after the earlier asking has been ended, so that one stops even when there is
    // nothing new to ask.
    if (!deviceICMP && !deviceSNMP)
        return;
    // The job works on copies: a handOver() during the asking changes the members but not the
    // address, community or protocols of the job under way.
    const bool icmp = deviceICMP;
    const bool snmp = deviceSNMP;
    const std::string address = toBytes(deviceAddress);
    const std::string community = toBytes(deviceCommunity);
    const int echoTimeout = ICMPClient.ReceiveTimeout;
    const int echoPort = ICMPClient.Port;
    jobs_.start(
        [=, this](Job& job) {
            if (icmp) {
                // Each job has a client of its own, so that askings which overlap do not share one
                // client's state.
                TIdIcmpClient echo;
                echo.Host = address;
                echo.Port = echoPort;
                echo.ReceiveTimeout = echoTimeout;
                echo.OnReply = [&job, this](TIdIcmpClient&, const TReplyStatus& status) {
                    // The status is captured by value, since it must outlive the callback. The
                    // form's own client is passed as the sender because the local one may be gone
                    // by then; the handler ignores that argument.
                    job.post([this, status] { ICMPClientReply(ICMPClient, status); });
                };
                // A failed echo must not end the job, because the SNMP gets still have to follow.
                try {
                    echo.runEcho(std::string());
                } catch (...) {
                    // Any failure of the echo is swallowed without a message.
                }
            }
            if (!snmp)
                return;
            // In order sysName, sysDescr, sysLocation, sysObjectID, sysContact and sysUpTime. The
            // index ties each OID to its field: i = 2 asks 1.3.6.1.2.1.1.6.0 and fills
            // locationLabeledEdit, so this array and the one in the posted function must keep the
            // same order.
            static const char* const oids[] = {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0",
                                               "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.3.0"};
            // Cancelling is noticed between two gets; a get already begun runs to its end first.
            for (std::size_t i = 0; i < std::size(oids) && !job.cancelled(); ++i) {
                const QString value = fromBytes(SnmpOperations().SNMPGet(address, oids[i], community, SnmpVersion::V1));
                job.post([this, i, value] {
                    TLabeledEdit* const edits[] = {nameLabeledEdit, descriptionLabeledEdit, locationLabeledEdit,
                                                   oidLabeledEdit, contactLabeledEdit, upTimeLabeledEdit};
                    edits[i]->setText(value);
                });
            }
        },
        {}, shown_.stamp());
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
    // The asking under way ends; answers still on their way are dropped.
    jobs_.cancelAll();
    shown_.advance();
    hide();
    // Leaves no values of this device behind for the next time the dialog is shown.
    clearEdits();
    // The main window may not exist, so the pointer is tested first.
    if (MainForm)
        MainForm->setStatus(QStringLiteral("Idle"));
}
