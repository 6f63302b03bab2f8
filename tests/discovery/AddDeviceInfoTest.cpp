/*
 * Drives the add-device and device-info dialogs against simulated agents, silent addresses and
 * addresses that answer only the echo. Both dialogs work in the background, so a test starts an
 * operation, waits until probing() or busy() turns false, and then reads the device list or the
 * eight info edits. Addresses beyond the fixture's agents are added for one test and deleted again
 * at its end. The time-outs are globals shared with the dialogs, and some tests raise them to keep
 * a probe in flight while they act on it.
 */
#include "DiscoveryFixture.h"

#include "core/LabeledEdit.h"
#include "core/RadioGroup.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/ListGrid.h"
#include "core/TMainForm.h"
#include "dialogs/TinfoForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace vireo::test;

namespace {

class AddDeviceInfo : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        // Short time-outs keep the probes of silent addresses brief; a test that needs a slow
        // probe sets its own values afterwards.
        SNMPtimeout = 150;
        ICMPtimeout = 150;
    }
    // Fills in the dialog as an operator would and returns when its probe is over. The protocol is
    // the radio button's index: 0 asks by SNMP, 1 by ICMP, 2 by both. The address must have four
    // parts, as each is read by index.
    void addDevice(const QString& ip, int protocol, const QString& community = "public")
    {
        TaddDeviceForm* w = addDeviceForm;
        MainForm->addDeviceButton->click();
        processEvents();
        const QStringList parts = ip.split('.');
        for (int i = 0; i < 4; ++i)
            w->byteEdits[i]->setText(parts[i]);
        w->communityStrEdit->setText(community);
        w->protocolRadioGroup->button(protocol)->click();
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on to its
        // own checks.
        ASSERT_TRUE(waitFor([w] { return !w->probing(); }, 10000));
        processEvents();
    }
    // The order is fixed because the tests pick by index: 0 to 4 are name, description, location,
    // OID and contact, 5 is the up time, 6 the TTL and 7 the round-trip time.
    static QStringList infoTexts()
    {
        QStringList l;
        for (const char* name : {"nameLabeledEdit", "descriptionLabeledEdit", "locationLabeledEdit", "oidLabeledEdit",
                                 "contactLabeledEdit", "upTimeLabeledEdit", "ttlLabeledEdit", "rttLabeledEdit"})
            l << infoForm->findChild<TLabeledEdit*>(QLatin1String(name))->text();
        return l;
    }
};

TEST_F(AddDeviceInfo, AddDeviceForEachKindOfDevice)
{
    // Both probes on an agent: one row "SNMP & ICMP"; the dialog closes.
    addDevice("10.77.1.30", 2);
    EXPECT_FALSE(addDeviceForm->isVisible());
    EXPECT_EQ(row("10.77.1.30"), QStringList({"10.77.1.30", "FILES", "SNMP & ICMP", "Server", "Microsoft", "up", "v1"}));

    // SNMP only.
    addDevice("10.77.1.10", 0);
    EXPECT_EQ(row("10.77.1.10"), QStringList({"10.77.1.10", "edge-gw", "SNMP", "Router", "Cisco Systems", "up", "v1"}));

    // An address that answers only the echo, with "Both".
    addAddress("10.77.1.70/32");
    addDevice("10.77.1.70", 2);
    EXPECT_EQ(row("10.77.1.70"), QStringList({"10.77.1.70", "unknown", "ICMP", "unknown", "unknown", "up", ""}));

    // A silent address: nothing is added and nothing is said.
    prompts.clear();
    addDevice("10.77.1.71", 2);
    EXPECT_TRUE(row("10.77.1.71").isEmpty());
    EXPECT_FALSE(addDeviceForm->isVisible());
    EXPECT_TRUE(prompts.all.isEmpty());
    // Three of the four calls found a device: .30, .10 and .70.
    EXPECT_EQ(deviceCount(), 3);
    sh("ip addr del 10.77.1.70/32 dev lo");
}

TEST_F(AddDeviceInfo, IcmpChoiceSendsNoSnmpAndDisablesTheCommunity)
{
    addAddress("10.77.1.80/32");
    // This responder takes requests without answering them, so its count shows whether any SNMP
    // was sent.
    UdpResponder responder("10.77.1.80", 161, [](const Datagram&) { return std::nullopt; });
    addDeviceForm->showForm();
    addDeviceForm->protocolRadioGroup->button(1)->click();
    EXPECT_FALSE(addDeviceForm->communityStrEdit->isEnabled());
    EXPECT_FALSE(addDeviceForm->GroupBox2->isEnabled());
    addDevice("10.77.1.80", 1);
    EXPECT_EQ(responder.requestCount(), 0);
    EXPECT_EQ(row("10.77.1.80").value(2), "ICMP");
    sh("ip addr del 10.77.1.80/32 dev lo");
}

// OK probes as a job: the dialog says so and the GUI thread keeps answering (a timer every 10 ms
// is never held up by 100 ms) through a v2c probe of a silent address with 1 s time-outs, and the
// dialog closes when the probe is over. Cancel abandons a probe: a late answer adds nothing.
TEST_F(AddDeviceInfo, AddDeviceProbesAsAJobAndCancelAbandonsIt)
{
    SNMPtimeout = 1000;
    ICMPtimeout = 1000;
    TaddDeviceForm* w = addDeviceForm;
    MainForm->addDeviceButton->click();
    processEvents();
    const QStringList silent = {"10", "77", "1", "72"};
    for (int i = 0; i < 4; ++i)
        w->byteEdits[i]->setText(silent[i]);
    w->versionRadioGroup->button(1)->click();
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    // Each tick measures the time since the one before. Ticks at 10, 20 and 135 ms give a longest
    // gap of 115 ms, which would fail the limit of 100: something held the thread that should have
    // run the timer.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    ticks.start();
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    // No events are processed between the click and these checks, so the probing state must be set
    // within the click itself.
    EXPECT_TRUE(w->probing());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->okButton->isEnabled());
    EXPECT_EQ(w->probingLabel->text(), "Probing 10.77.1.72...");
    ASSERT_TRUE(waitFor([w] { return !w->probing(); }, 10000));
    ticks.stop();
    // Two time-outs of 1000 ms make 2000; the bound leaves 100 ms of tolerance.
    EXPECT_GE(clock.elapsed(), 1900) << "the v2c get and the v1 one each wait their time-out";
    EXPECT_LT(longestGap, 100);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(w->probingLabel->text().isEmpty());
    EXPECT_EQ(deviceCount(), 0);

    addAddress("10.77.1.73/32");
    UdpResponder late("10.77.1.73", 161, [](const Datagram& d) { return std::optional(sysNameAnswer(d, "late")); });
    // The delay is below the 1000 ms time-out, so without the cancel this answer would arrive in
    // time and count.
    late.setReplyDelayMs(600);
    w->showForm();
    processEvents();
    const QStringList answering = {"10", "77", "1", "73"};
    for (int i = 0; i < 4; ++i)
        w->byteEdits[i]->setText(answering[i]);
    w->versionRadioGroup->button(0)->click();
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    // Cancel has to meet a probe in flight, so the test waits until the request has reached the
    // responder.
    ASSERT_TRUE(waitFor([&] { return late.requestCount() > 0; }, 5000));
    QTest::mouseClick(w->cancelButton, Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(statusText(), "Status: Idle");
    // The wait is shorter than the 600 ms reply delay, so it is the cancel that must end the
    // probing, not the answer.
    ASSERT_TRUE(waitFor([w] { return !w->probing(); }, 500));
    // Long enough for the delayed answer to be sent, so that an entry wrongly made from it would
    // show in the list.
    QTest::qWait(1000);
    processEvents();
    EXPECT_TRUE(row("10.77.1.73").isEmpty());
    EXPECT_TRUE(w->okButton->isEnabled());
    sh("ip addr del 10.77.1.73/32 dev lo");
}

TEST_F(AddDeviceInfo, AddDeviceChecksAndCancel)
{
    TaddDeviceForm* w = addDeviceForm;
    w->showForm();
    w->byte2Edit->clear();
    prompts.clear();
    // The empty second byte is caught at OK: the dialog prompts and stays open for a correction.
    w->okButtonClick();
    EXPECT_EQ(prompts.infos, QStringList {"Check the given IPs."});
    EXPECT_TRUE(w->isVisible());
    w->cancelButtonClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(statusText(), "Status: Idle");
}

TEST_F(AddDeviceInfo, DeviceInfoShowsWhatTheDeviceAnswers)
{
    TinfoForm* w = infoForm;
    const AgentOptions& o = agent(3).options();

    // SNMP only: six gets, no echo.
    w->handOver("10.77.1.40", true, false, "public");
    w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    QStringList texts = infoTexts();
    EXPECT_EQ(texts.mid(0, 5), QStringList({QString::fromStdString(o.sysName), QString::fromStdString(o.sysDescr),
                                            QString::fromStdString(o.sysLocation), "1.3.6.1.4.1.8072.3.2.10",
                                            QString::fromStdString(o.sysContact)}));
    EXPECT_FALSE(texts[5].isEmpty());
    // The TTL comes from the echo, which was not asked for.
    EXPECT_TRUE(texts[6].isEmpty());
    EXPECT_TRUE(w->SNMPGroupBox->isEnabled());
    EXPECT_FALSE(w->ICMPGroupBox->isEnabled());

    // OK hides, clears and says "Idle".
    w->showForm();
    w->okButtonClick();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(infoTexts(), QStringList(8, QString()));
    EXPECT_EQ(statusText(), "Status: Idle");

    // ICMP only: no SNMP request at all.
    addAddress("10.77.1.90/32");
    {
        // The inner block ends the responder's life before the address it is bound to is deleted.
        UdpResponder responder("10.77.1.90", 161, [](const Datagram&) { return std::nullopt; });
        w->handOver("10.77.1.90", false, true, "public");
        w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
        EXPECT_EQ(responder.requestCount(), 0);
    }
    texts = infoTexts();
    EXPECT_EQ(texts.mid(0, 6), QStringList(6, QString()));
    // toInt gives 0 for a text that is not a number, so a value above 0 also proves that the edit
    // holds one.
    EXPECT_GT(texts[6].toInt(), 0) << texts[6].toStdString();
    bool number = false;
    // A round trip may well read 0 ms, the same value a failed conversion gives, so the flag is
    // needed to tell the two apart.
    EXPECT_LE(texts[7].toInt(&number), 100);
    EXPECT_TRUE(number);
    EXPECT_FALSE(w->SNMPGroupBox->isEnabled());
    EXPECT_TRUE(w->ICMPGroupBox->isEnabled());
    sh("ip addr del 10.77.1.90/32 dev lo");
    w->okButtonClick();

    // Gone silent: "No reply!" six times, the echo edits stay empty.
    w->handOver("10.77.1.91", true, true, "public");
    w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    EXPECT_EQ(infoTexts(), QStringList({"No reply!", "No reply!", "No reply!", "No reply!", "No reply!", "No reply!", "", ""}));

    // Neither flag: both boxes disabled, nothing asked.
    w->okButtonClick();
    w->handOver("10.77.1.40", false, false, "public");
    w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    EXPECT_FALSE(w->SNMPGroupBox->isEnabled());
    EXPECT_FALSE(w->ICMPGroupBox->isEnabled());
    EXPECT_EQ(infoTexts(), QStringList(8, QString()));
}

// The dialog's fields belong to the device it shows: opened for a silent device after an answering
// one (by the close box, which keeps the texts), it shows none of the first device's answers; and OK
// during a slow asking ends it, so the next device's answers come at once.
TEST_F(AddDeviceInfo, InfoFieldsBelongToTheDeviceShown)
{
    TinfoForm* w = infoForm;
    addAddress("10.77.1.92/32");
    w->handOver("10.77.1.92", false, true, "public");
    w->showForm();
    w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    // The first device must have left a TTL behind, or the check for empty edits below would prove
    // nothing.
    ASSERT_FALSE(infoTexts()[6].isEmpty());
    sh("ip addr del 10.77.1.92/32 dev lo");
    w->hide(); // the close box: no clearing

    w->handOver("10.77.1.93", true, true, "public");
    // Checked before FormActivate, so it is handOver that clears the old texts, not the new
    // asking.
    EXPECT_EQ(infoTexts(), QStringList(8, QString())) << "opened for another device";
    w->FormActivate();
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    EXPECT_EQ(infoTexts().mid(6), QStringList({"", ""}));

    // With 3 s to wait for the silent .94, an asking that OK failed to end would push the next
    // device's answers past the 1000 ms limit below.
    SNMPtimeout = 3000;
    w->handOver("10.77.1.94", true, false, "public");
    w->FormActivate();
    QTest::qWait(100);
    w->okButtonClick();
    w->handOver("10.77.1.10", true, false, "public");
    w->FormActivate();
    QElapsedTimer t;
    t.start();
    // Index 5 is the up time.
    ASSERT_TRUE(waitFor([] { return infoTexts().value(5) != QString(); }, 5000));
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_EQ(infoTexts().value(0), "edge-gw");
    // The name is checked again after all asking has ended, as a late result could still have
    // overwritten it.
    ASSERT_TRUE(waitFor([w] { return !w->busy(); }, 10000));
    EXPECT_EQ(infoTexts().value(0), "edge-gw") << "a late answer of the device before showed";
}

TEST_F(AddDeviceInfo, MainWindowOpensTheInfoDialogForTheSelectedRow)
{
    MainForm->addDevice("10.77.1.10", true, true, "Router", "edge-gw", "public", "up", "Cisco Systems");
    processEvents();
    // The one device added above stands in row 1.
    MainForm->StringGrid->selectRow(1);
    MainForm->showDeviceInfo();
    processEvents();
    EXPECT_EQ(infoForm->windowTitle(), "Device info (10.77.1.10)");
    // Activation of the shown dialog asks the device.
    ASSERT_TRUE(waitFor([] { return !infoTexts().value(0).isEmpty(); }, 5000));
    EXPECT_EQ(infoTexts().value(0), "edge-gw");
    infoForm->okButtonClick();
}


TEST_F(AddDeviceInfo, AddDeviceEditsGetTheirFullHeight)
{
    TaddDeviceForm* w = addDeviceForm;
    w->showForm();
    processEvents();
    std::vector<QLineEdit*> edits(w->byteEdits.begin(), w->byteEdits.end());
    edits.push_back(w->communityStrEdit);
    // An edit lower than its size hint would cut off its text.
    for (QLineEdit* e : edits)
        EXPECT_GE(e->height(), e->sizeHint().height()) << e->objectName().toStdString();
}

} // namespace
