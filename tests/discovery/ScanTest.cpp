#include "DiscoveryFixture.h"

#include "core/RadioGroup.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "discovery/scanIPsThread.h"
#include "discovery/PollingThread.h"

#include <QDir>
#include <QProgressBar>

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace vireo::test;

namespace {

void setAddress(const std::array<QLineEdit*, 4>& edits, const QString& address)
{
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        edits[i]->setText(parts[i]);
}

class ScanTest : public DiscoveryFixture {
protected:
    // Shows a window and lets its activation run before the test fills it in.
    static void show(StationForm* form)
    {
        form->showForm();
        processEvents();
    }

    void expectExactlyTheAgents()
    {
        EXPECT_EQ(deviceCount(), static_cast<int>(agents().size()));
        for (const Agent& a : agents())
            EXPECT_EQ(row(QString::fromLatin1(a.ip)),
                      QStringList({a.ip, a.name, "SNMP & ICMP", a.type, a.vendor, "up", "v1"}))
                << a.ip;
    }
};

TEST_F(ScanTest, RangeScanRegistersExactlyTheAnsweringDevices)
{
    SNMPtimeout = 100;
    ICMPtimeout = 100;
    TscanIPrangeForm* w = scanIPrangeForm;
    MainForm->scanIPrangeButton->click();
    processEvents();
    ASSERT_TRUE(w->isVisible());
    setAddress(w->fromEdits, "10.77.1.5");
    setAddress(w->toEdits, "10.77.1.45");
    QTest::mouseClick(w->findChild<QPushButton*>("startButton"), Qt::LeftButton);
    EXPECT_FALSE(w->startButton->isEnabled());
    EXPECT_EQ(w->StopButton->text(), "Stop");

    ASSERT_TRUE(waitRecordingStatus([&] { return w->startButton->isEnabled() && !w->isVisible(); }, 60000));
    processEvents();
    expectExactlyTheAgents();
    EXPECT_EQ(w->ProgressBar->maximum(), 41);
    EXPECT_EQ(w->ProgressBar->value(), 41);
    EXPECT_TRUE(statuses.contains("Status: Scanning IPs...")) << statuses.join(" | ").toStdString();
    EXPECT_EQ(statuses.back(), "Status: Idle");
    EXPECT_FALSE(seedScanForm->isVisible());
}

TEST_F(ScanTest, SnmpOnlyScanUsesTheTypedCommunity)
{
    SNMPtimeout = 100;
    TscanIPrangeForm* w = scanIPrangeForm;
    show(w);
    setAddress(w->fromEdits, "10.77.1.9");
    setAddress(w->toEdits, "10.77.1.11");
    w->protocolRadioGroup->button(0)->click();
    EXPECT_TRUE(w->comStringEdit->isEnabled());
    w->comStringEdit->setText("wrong");
    w->startButtonClick();
    ASSERT_TRUE(waitFor([&] { return w->startButton->isEnabled(); }, 20000));
    processEvents();
    EXPECT_EQ(deviceCount(), 0);

    show(w);
    setAddress(w->fromEdits, "10.77.1.9");
    setAddress(w->toEdits, "10.77.1.11");
    w->comStringEdit->setText("private");
    w->startButtonClick();
    ASSERT_TRUE(waitFor([&] { return w->startButton->isEnabled(); }, 20000));
    processEvents();
    EXPECT_EQ(row("10.77.1.10"), QStringList({"10.77.1.10", "edge-gw", "SNMP", "Router", "Cisco Systems", "up", "v1"}));
    EXPECT_EQ(MainForm->registry().recordAt(1)->communityStr, "private");
    EXPECT_EQ(deviceCount(), 1);
}

TEST_F(ScanTest, SubnetworkScanOfTheAgentsNetwork)
{
    SNMPtimeout = 40;
    ICMPtimeout = 30;
    TseedScanForm* w = seedScanForm;
    MainForm->scanWithSeedButton->click();
    processEvents();
    setAddress(w->seedEdits, "10.77.1.77");
    ASSERT_EQ(w->classComboBox->currentText(), "C");
    w->startButtonClick();
    EXPECT_EQ(w->stopButton->text(), "Stop");
    ASSERT_TRUE(waitRecordingStatus([&] { return w->startButton->isEnabled() && !w->isVisible(); }, 120000));
    processEvents();
    expectExactlyTheAgents();
    EXPECT_EQ(w->seedScanProgressBar->maximum(), 254);
    EXPECT_EQ(w->seedScanProgressBar->value(), 254);
    EXPECT_TRUE(statuses.contains("Status: Scanning IPs..."));
    EXPECT_EQ(statuses.back(), "Status: Idle");
}

// Stop asks only while a scan runs; No keeps it. Yes cancels at once, even with 3 s time-outs and
// probes in flight: control returns within 100 ms, the probes in flight are abandoned, and Start
// comes back with the scan's end step, which hides this window only.
TEST_F(ScanTest, StopAsksOnlyWhileScanningNoKeepsItYesCancelsAtOnce)
{
    SNMPtimeout = 3000;
    ICMPtimeout = 3000;
    TscanIPrangeForm* w = scanIPrangeForm;

    // Not scanning: no question, the window hides.
    show(w);
    w->StopButtonClick();
    EXPECT_TRUE(prompts.confirms.isEmpty());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(statusText(), "Status: Idle");

    show(w);
    show(seedScanForm);
    setAddress(w->fromEdits, "10.77.1.100");
    setAddress(w->toEdits, "10.77.1.200");
    w->startButtonClick();
    QTest::qWait(100);
    prompts.answerNextConfirm(false);
    w->StopButtonClick();
    EXPECT_EQ(prompts.confirms, QStringList {"Are you sure you want to stop scanning?"});
    EXPECT_TRUE(w->scanning());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->StopButton->text(), "Stop");

    prompts.answerNextConfirm(true);
    QElapsedTimer t;
    t.start();
    w->StopButtonClick();
    EXPECT_LT(t.elapsed(), 100);
    EXPECT_EQ(w->ProgressBar->value(), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->StopButton->text(), "Cancel");
    EXPECT_EQ(statusText(), "Status: Idle");
    ASSERT_TRUE(waitFor([&] { return !w->scanning(); }, 500)) << "the probes in flight were waited for";
    EXPECT_TRUE(w->startButton->isEnabled());
    EXPECT_TRUE(seedScanForm->isVisible()) << "the end of one window's scan hid the other window";
    EXPECT_EQ(deviceCount(), 0);
}

// Each window runs a scan of its own, one at a time for the station: while the subnetwork scan
// runs, the range window's Start says so and the window stays; the end of either scan hides only its
// own window.
TEST_F(ScanTest, EachWindowsScanEndsInItsOwnWindow)
{
    SNMPtimeout = 100;
    ICMPtimeout = 100;
    TseedScanForm* seed = seedScanForm;
    show(seed);
    setAddress(seed->seedEdits, "10.77.1.1");
    seed->startButtonClick();
    ASSERT_TRUE(seed->scanning());
    EXPECT_FALSE(scanIPrangeForm->scanning());

    show(scanIPrangeForm);
    setAddress(scanIPrangeForm->fromEdits, "10.77.1.9");
    setAddress(scanIPrangeForm->toEdits, "10.77.1.11");
    prompts.clear();
    scanIPrangeForm->startButtonClick();
    EXPECT_FALSE(scanIPrangeForm->scanning());
    EXPECT_EQ(prompts.infos, QStringList({"A scan is already running in the \"Scan subnetwork\" window. Wait for its "
                                          "end or stop it first."}));
    EXPECT_TRUE(seed->scanning());
    EXPECT_EQ(seed->stopButton->text(), "Stop");

    prompts.answerNextConfirm(true);
    seed->stopButtonClick();
    EXPECT_EQ(seed->seedScanProgressBar->value(), 0);
    EXPECT_FALSE(seed->isVisible());
    ASSERT_TRUE(waitFor([&] { return !seed->scanning(); }, 500));
    EXPECT_TRUE(scanIPrangeForm->isVisible()) << "the end of one window's scan hid the other window";

    show(seed);
    scanIPrangeForm->startButtonClick();
    ASSERT_TRUE(scanIPrangeForm->scanning());
    ASSERT_TRUE(waitFor([] { return !scanIPrangeForm->scanning(); }, 10000));
    EXPECT_FALSE(scanIPrangeForm->isVisible());
    EXPECT_TRUE(seed->isVisible()) << "the end of one window's scan hid the other window";
}

// The close cancels every scan and polling pass and returns at once, though their probes in flight
// wait for 3 s time-outs; the cancelled work ends on its own soon after.
TEST_F(ScanTest, ClosingTheStationCancelsScansAndAPollingPassAtOnce)
{
    SNMPtimeout = 3000;
    ICMPtimeout = 3000;
    for (int last = 100; last < 140; ++last)
        MainForm->addDevice(QStringLiteral("10.77.1.%1").arg(last), false, true, "unknown", "unknown", "unknown", "up",
                            "unknown");
    processEvents();
    show(scanIPrangeForm);
    setAddress(scanIPrangeForm->fromEdits, "10.77.1.100");
    setAddress(scanIPrangeForm->toEdits, "10.77.1.250");
    scanIPrangeForm->startButtonClick();
    TseedScanForm* w = seedScanForm;
    show(w);
    setAddress(w->seedEdits, "10.77.1.1");
    w->startButtonClick();
    MainForm->TimerTimer();
    ASSERT_TRUE(scanIPrangeForm->polling().passRunning());
    QTest::qWait(150);
    QElapsedTimer t;
    t.start();
    MainForm->close();
    EXPECT_LT(t.elapsed(), 100);
    ASSERT_TRUE(waitFor([] { return Jobs::workersAlive() == 0; }, 1000)) << Jobs::workersAlive();
}

TEST_F(ScanTest, UnreadableVendorTableIsOneErrorAndUnknownVendorsAndTheScanEnds)
{
    SNMPtimeout = 100;
    ICMPtimeout = 100;
    ASSERT_TRUE(QFile::remove("config/Enterprises.txt"));
    ASSERT_TRUE(QDir().mkdir("config/Enterprises.txt"));
    TscanIPrangeForm* w = scanIPrangeForm;
    show(w);
    setAddress(w->fromEdits, "10.77.1.9");
    setAddress(w->toEdits, "10.77.1.11");
    w->startButtonClick();
    ASSERT_TRUE(waitFor([&] { return w->startButton->isEnabled() && !w->isVisible(); }, 20000));
    processEvents();
    EXPECT_EQ(prompts.errors, QStringList {"Read error in config/Enterprises.txt"});
    EXPECT_EQ(row("10.77.1.10"), QStringList({"10.77.1.10", "edge-gw", "SNMP & ICMP", "Router", "unknown", "up", "v1"}));
}


// Rows reach the registry in walk order even when a later address answers first: an early scripted
// agent answers each get only after 250 ms, while the later agents answer at once.
TEST_F(ScanTest, RowsComeInWalkOrderWhateverAnswersFirst)
{
    SNMPtimeout = 1000;
    ICMPtimeout = 1000;
    addAddress("10.77.1.7/32");
    addAddress("10.77.1.25/32");
    UdpResponder slow("10.77.1.7", 161, [](const Datagram& d) { return std::optional(sysNameAnswer(d, "slow")); });
    slow.setReplyDelayMs(250);
    // The rows of the one-at-a-time walk: each address in turn, SNMP report, then the echo's.
    const std::vector<QStringList> expected = {
        {"10.77.1.7", "slow", "SNMP & ICMP", "unknown", "unknown", "up", "v1"},
        {"10.77.1.10", "edge-gw", "SNMP & ICMP", "Router", "Cisco Systems", "up", "v1"},
        {"10.77.1.20", "lab-laser", "SNMP & ICMP", "Printer", "Hewlett-Packard", "up", "v1"},
        {"10.77.1.25", "unknown", "ICMP", "unknown", "unknown", "up", ""},
        {"10.77.1.30", "FILES", "SNMP & ICMP", "Server", "Microsoft", "up", "v1"},
        {"10.77.1.40", "vireo-agent", "SNMP & ICMP", "unknown", "Net-SNMP", "up", "v1"},
    };
    for (ScanWindow* w : {static_cast<ScanWindow*>(scanIPrangeForm), static_cast<ScanWindow*>(seedScanForm)}) {
        const std::string title = w->windowTitle().toStdString();
        MainForm->registry().clear();
        processEvents();
        show(w);
        QProgressBar* bar;
        if (w == scanIPrangeForm) {
            setAddress(scanIPrangeForm->fromEdits, "10.77.1.5");
            setAddress(scanIPrangeForm->toEdits, "10.77.1.45");
            scanIPrangeForm->startButtonClick();
            bar = scanIPrangeForm->ProgressBar;
        } else {
            setAddress(seedScanForm->seedEdits, "10.77.1.77");
            seedScanForm->startButtonClick();
            bar = seedScanForm->seedScanProgressBar;
        }
        // The progress bar never goes back.
        int position = 0;
        bool backwards = false;
        ASSERT_TRUE(waitFor(
            [&] {
                backwards = backwards || bar->value() < position;
                position = bar->value();
                return !w->scanning() && !w->isVisible();
            },
            60000))
            << title;
        processEvents();
        EXPECT_FALSE(backwards) << title;
        EXPECT_EQ(bar->value(), bar->maximum()) << title;
        EXPECT_EQ(allRows(), expected) << title;
    }
    sh("ip addr del 10.77.1.7/32 dev lo");
    sh("ip addr del 10.77.1.25/32 dev lo");
}

// The protocol choice is read when an address's probe starts: a scan longer than the probes in
// flight, switched to ICMP after its start, probes the later addresses by echo only.
TEST_F(ScanTest, ProtocolChoiceIsReadWhenAnAddressProbeStarts)
{
    SNMPtimeout = 1500;
    ICMPtimeout = 1500;
    static bool once = [] {
        addSilentSubnet("10.77.2.0/24");
        return true;
    }();
    (void)once;
    addAddress("10.77.2.100/32");
    // The last address of the first probes in flight (the walk gives 254 addresses in 10.77.1.x):
    // once it is asked, all of them have started.
    static_assert(ProbeEngine::maxInFlight > 254 && ProbeEngine::maxInFlight < 354);
    const std::string lastOfTheFirstAddress = "10.77.2." + std::to_string(ProbeEngine::maxInFlight - 254);
    addAddress(lastOfTheFirstAddress + "/32");
    UdpResponder lastOfTheFirst(lastOfTheFirstAddress, 161, [](const Datagram&) { return std::nullopt; });
    AgentOptions o;
    o.address = "10.77.2.100";
    o.sysName = "late";
    SnmpAgent late(o);
    TscanIPrangeForm* w = scanIPrangeForm;
    show(w);
    setAddress(w->fromEdits, "10.77.1.1");
    setAddress(w->toEdits, "10.77.2.200");
    w->startButtonClick();
    ASSERT_TRUE(waitFor([&] { return lastOfTheFirst.requestCount() > 0; }, 10000));
    w->protocolRadioGroup->button(protocolICMP)->click();
    ASSERT_TRUE(waitFor([&] { return !w->scanning() && !w->isVisible(); }, 60000));
    processEvents();
    w->protocolRadioGroup->button(protocolBoth)->click();
    EXPECT_EQ(row("10.77.1.10"), QStringList({"10.77.1.10", "edge-gw", "SNMP & ICMP", "Router", "Cisco Systems", "up", "v1"}));
    EXPECT_EQ(row("10.77.2.100"), QStringList({"10.77.2.100", "unknown", "ICMP", "unknown", "unknown", "up", ""}));
    EXPECT_EQ(row(QString::fromStdString(lastOfTheFirstAddress)).value(2), "ICMP");
    EXPECT_EQ(deviceCount(), 6);
    late.stop();
    sh("ip addr del 10.77.2.100/32 dev lo");
    sh("ip addr del " + lastOfTheFirstAddress + "/32 dev lo");
}

} // namespace
