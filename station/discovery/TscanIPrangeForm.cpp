/*
 * Collects a first and a last IPv4 address, checks them and hands them to the inherited startScan.
 * The window also owns the probe object, so its SNMP and ICMP methods are thin forwards to probe_
 * that convert between QString and byte strings where needed. Results come back through the two
 * callbacks given to probe_ at construction, which pass them on to the GUI thread. FormActivate
 * fills the addresses in and leaves them alone while a scan runs.
 */
#include "discovery/TscanIPrangeForm.h"

#include "core/Guard.h"
#include "core/GuiThread.h"
#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/TextBytes.h"
#include "discovery/AddressEdits.h"
#include "discovery/ControlEvents.h"
#include "discovery/ScanChecks.h"
#include "discovery/V3Rekey.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Reports reach the registry on the GUI thread; a worker hands them over and goes on.
void reportDevice(const DeviceReport& r)
{
    // The report is captured by value, because the caller's reference may be gone by the time the
    // GUI thread runs this.
    runOnGui([r] {
        if (MainForm)
            MainForm->addDevice(r.IP, r.SNMP, r.ICMP, r.type, r.name, r.community, r.status, r.vendor, r.snmpVersion);
        // Stands outside the MainForm test, so the passphrases are asked for even without a main
        // window. When there is one, the device is added first.
        if (r.v3EngineChanged)
            askV3PassphrasesAgain(r.IP);
    });
}

void showErrorLater(const std::string& message)
{
    // Converted before the hand-over, so the lambda owns its text and does not depend on the
    // caller's string.
    const QString text = QString::fromStdString(message);
    runOnGui([text] { prompts().error(text); });
}

} // namespace

TscanIPrangeForm::TscanIPrangeForm(QWidget* parent)
    : ScanWindow(QStringLiteral("Scan IP range"), 420, 260, parent)
    , probe_(reportDevice, showErrorLater)
{
    IPrangeGroupBox = new QGroupBox(QStringLiteral("IPs"), this);
    IPrangeGroupBox->setObjectName(QStringLiteral("IPrangeGroupBox"));
    // Starting texts only: FormActivate overwrites both rows when the window is activated with no
    // scan running.
    const char* fromTexts[] = {"195", "251", "10", "1"};
    const char* toTexts[] = {"10", "10", "10", "4"};
    for (int i = 0; i < 4; ++i) {
        fromEdits[i] = makeByteEdit(IPrangeGroupBox, QStringLiteral("byte%1fromEdit").arg(i + 1), QLatin1String(fromTexts[i]));
        toEdits[i] = makeByteEdit(IPrangeGroupBox, QStringLiteral("byte%1toEdit").arg(i + 1), QLatin1String(toTexts[i]));
    }
    auto* ipGrid = new QGridLayout(IPrangeGroupBox);
    ipGrid->addWidget(new QLabel(QStringLiteral("From: "), IPrangeGroupBox), 0, 0);
    layOutByteEdits(ipGrid, 0, 1, fromEdits);
    ipGrid->addWidget(new QLabel(QStringLiteral("To: "), IPrangeGroupBox), 1, 0);
    layOutByteEdits(ipGrid, 1, 1, toEdits);

    // The shared scan controls are built under this window's own object names, and their pointers
    // are copied into the public members.
    const Controls c = makeControls(IPrangeGroupBox, QStringLiteral("communityGroupBox"), QStringLiteral("StopButton"),
                                    QStringLiteral("ProgressBar"));
    communityGroupBox = c.communityBox;
    comStringEdit = c.community;
    protocolRadioGroup = c.protocol;
    startButton = c.start;
    StopButton = c.stop;
    ProgressBar = c.bar;

    // Connected after the edits have their starting texts, so IPEditChange first runs on a later
    // change, including the ones FormActivate makes by code.
    for (QLineEdit* e : fromEdits)
        connect(e, &QLineEdit::textChanged, this, guarded([this, e] { IPEditChange(e); }));
    for (QLineEdit* e : toEdits) {
        connect(e, &QLineEdit::textChanged, this, guarded([this, e] { IPEditChange(e); }));
        // QLineEdit has no clicked signal, so the mouse release stands in for it.
        ControlEvents::on(e, QEvent::MouseButtonRelease, guarded([this, e] { toEditClick(e); }));
    }
    connect(startButton, &QPushButton::clicked, this, guarded([this] { startButtonClick(); }));
    connect(StopButton, &QPushButton::clicked, this, guarded([this] { StopButtonClick(); }));
}

std::string TscanIPrangeForm::SNMPGet(const std::string& address, const std::string& oid, const std::string& community)
{
    return probe_.operations().SNMPGet(address, oid, community);
}

GetNextResult TscanIPrangeForm::SNMPGetNext(const std::string& address, const std::string& oid,
                                            const std::string& community)
{
    return probe_.operations().SNMPGetNext(address, oid, community);
}

std::string TscanIPrangeForm::SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                                      const std::string& value, std::uint8_t type)
{
    return probe_.operations().SNMPSet(address, community, oid, value, type);
}

void TscanIPrangeForm::SNMPrequest(const QString& address, const QString& community, std::int32_t version,
                                   std::shared_ptr<const SnmpV3Profile> v3Profile)
{
    // The version goes through unchanged, and the shared profile pointer is moved, so the probe
    // takes over this reference to it.
    probe_.SNMPrequest(toBytes(address), toBytes(community), version, std::move(v3Profile));
}

void TscanIPrangeForm::ICMPrequest(const QString& address)
{
    probe_.ICMPrequest(toBytes(address));
}

void TscanIPrangeForm::ICMPClientReply(TIdIcmpClient& ASender, const TReplyStatus& AReplyStatus)
{
    probe_.ICMPClientReply(ASender, AReplyStatus);
}

QString TscanIPrangeForm::findVendorFromOID(const QString& oid)
{
    return fromBytes(probe_.findVendorFromOID(toBytes(oid)));
}

QString TscanIPrangeForm::findNodeType(const QString& address, const QString& community, const QString& name)
{
    return fromBytes(probe_.findNodeType(toBytes(address), toBytes(community), toBytes(name)));
}

QString TscanIPrangeForm::getMyIP()
{
    return QString::fromStdString(localIPv4Address());
}

void TscanIPrangeForm::FormActivate()
{
    // Coming back to the window during a scan keeps the scan's controls and addresses.
    if (scanning())
        return;
    resetControls();
    // getMyIP throws when the host name does not resolve. The exception is swallowed and ok stays
    // false, so that case and an address the edits refuse both end at the fixed range below.
    bool ok = false;
    try {
        ok = writeByteEdits(fromEdits, getMyIP());
    } catch (const std::exception&) {
    }
    if (ok) {
        for (int i = 0; i < 4; ++i)
            toEdits[i]->setText(fromEdits[i]->text());
        return;
    }
    writeByteEdits(fromEdits, QStringLiteral("10.10.10.1"));
    writeByteEdits(toEdits, QStringLiteral("10.10.10.4"));
}

void TscanIPrangeForm::IPEditChange(QLineEdit* sender)
{
    // The flag is true for the fourth byte of either address and false for the first three, which
    // checkByteEdit may treat differently.
    checkByteEdit(sender, sender == byte4fromEdit || sender == byte4toEdit, QStringLiteral("0 and 255"));
}

void TscanIPrangeForm::toEditClick(QLineEdit* sender)
{
    // Finds the clicked edit's index and copies the From byte at the same place, so clicking the
    // third To byte takes the third From byte. Each click does this again and replaces what was
    // typed there.
    for (int i = 0; i < 4; ++i)
        if (toEdits[i] == sender)
            sender->setText(fromEdits[i]->text());
}

void TscanIPrangeForm::startButtonClick()
{
    const auto first = readByteEdits(fromEdits);
    const auto last = readByteEdits(toEdits);
    // Must come before the addresses are dereferenced below: either one is empty when its edits do
    // not read as an address.
    if (!first || !last) {
        QApplication::beep();
        prompts().information(QStringLiteral("Check the given IPs."));
        byte1fromEdit->setFocus();
        return;
    }
    if (addressGreater(*first, *last)) {
        QApplication::beep();
        prompts().information(reversedRangeText(*first, *last));
        byte1fromEdit->setFocus();
        return;
    }
    startScan(*first, *last);
}
