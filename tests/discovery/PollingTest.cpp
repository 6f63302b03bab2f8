/*
 * Runs the station's polling pass against agents on loopback addresses and checks the device rows
 * it leaves behind. A test lists devices with addDevice, lets queued events run, fires the timer
 * handler by hand, waits for the pass to end and then compares rows. Whether a device answers is
 * controlled by adding or removing its address on "lo", or by starting and stopping agents. The
 * time-outs are shared settings: they must be set before the pass starts and must exceed the reply
 * delay of any slow agent in the test.
 */
#include "DiscoveryFixture.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/ListGrid.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace vireo::test;

namespace {

class PollingTest : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the short time-outs below hold whatever it sets.
        DiscoveryFixture::SetUp();
        SNMPtimeout = 100;
        ICMPtimeout = 100;
    }
    // One timer tick; waits until its pass has shown "idle".
    void pass()
    {
        // Drops the texts of an earlier pass, whose last one is the same "Status: idle" that ends
        // the wait below.
        statuses.clear();
        // Replaces an idle text still on show, so the wait can end only on one shown after this
        // tick.
        MainForm->setStatus("before the pass");
        MainForm->TimerTimer();
        // A fatal assertion returns only from this helper, so after a time-out the calling test
        // still goes on to its row checks.
        ASSERT_TRUE(waitRecordingStatus([&] { return statuses.back() == "Status: idle"; }, 20000))
            << statuses.join(" | ").toStdString();
        processEvents();
    }
};

TEST_F(PollingTest, EmptyRegistryEndsIdleWithNothingAdded)
{
    pass();
    EXPECT_EQ(deviceCount(), 0);
    // The row count is 2 even with no device listed, so it cannot stand in for deviceCount().
    EXPECT_EQ(MainForm->registry().rowCount(), 2);
}

TEST_F(PollingTest, DeviceGoesDownWhenSilentAndUpAgainWhenItAnswers)
{
    // An address without an agent answers only the echo while it is on "lo".
    addAddress("10.77.1.60/32");
    // The flags are SNMP, then ICMP; after them come type, name, community, status and vendor. A
    // row shows them in another order: address, name, protocols, type, vendor, status, version.
    MainForm->addDevice("10.77.1.60", false, true, "unknown", "unknown", "unknown", "down", "unknown");
    MainForm->addDevice("10.77.1.40", true, false, "x", "old-name", "public", "down", "y");
    MainForm->addDevice("10.77.1.61", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    processEvents();

    pass();
    EXPECT_EQ(row("10.77.1.60"), QStringList({"10.77.1.60", "unknown", "ICMP", "unknown", "unknown", "up", ""}));
    // Both probes run whatever the flags: the SNMP device also answers the echo; its name, type and
    // vendor are refreshed.
    EXPECT_EQ(row("10.77.1.40"), QStringList({"10.77.1.40", "vireo-agent", "SNMP & ICMP", "unknown", "Net-SNMP", "up", "v1"}));
    // Column 5 is the status. value() gives an empty string for a missing column, so an absent row
    // fails the comparison instead of reading out of range.
    EXPECT_EQ(row("10.77.1.61").value(5), "down");

    // Without the address on "lo" nothing answers the echo, which is how the device falls silent.
    sh("ip addr del 10.77.1.60/32 dev lo");
    pass();
    EXPECT_EQ(row("10.77.1.60").value(5), "down");
    EXPECT_EQ(row("10.77.1.40").value(5), "up");

    addAddress("10.77.1.60/32");
    pass();
    EXPECT_EQ(row("10.77.1.60").value(5), "up");
    sh("ip addr del 10.77.1.60/32 dev lo");
}

TEST_F(PollingTest, IcmpOnlyDeviceThatAnswersSnmpBecomesAnSnmpDevice)
{
    // Found by echo first: the pass asks with the community "unknown", which this agent accepts.
    MainForm->addDevice("10.77.1.20", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    processEvents();
    agent(1).stop();
    {
        AgentOptions o = agent(1).options();
        o.readCommunity = "unknown";
        // Lives only in this block, so it is destroyed before agent(1) starts again on the same
        // address.
        SnmpAgent relaxed(o);
        pass();
    }
    agent(1).start();
    EXPECT_EQ(row("10.77.1.20"), QStringList({"10.77.1.20", "lab-laser", "SNMP & ICMP", "Printer", "Hewlett-Packard", "up", "v1"}));
    // The first device is at index 1. Its record keeps the community that the agent answered to.
    EXPECT_EQ(MainForm->registry().recordAt(1)->communityStr, "unknown");
}

TEST_F(PollingTest, PassKeepsTheRowsAndTheirOrder)
{
    // Listed out of address order, with silent devices between the answering ones; a scripted
    // agent that answers late comes first.
    SNMPtimeout = 1000;
    ICMPtimeout = 1000;
    addAddress("10.77.1.7/32");
    UdpResponder slow("10.77.1.7", 161, [](const Datagram& d) { return std::optional(sysNameAnswer(d, "slow")); });
    slow.setReplyDelayMs(150);
    MainForm->addDevice("10.77.1.7", true, false, "x", "old", "public", "up", "y");
    MainForm->addDevice("10.77.1.99", false, true, "unknown", "unknown", "unknown", "up", "unknown");
    MainForm->addDevice("10.77.1.40", true, false, "x", "old-name", "public", "down", "y");
    MainForm->addDevice("10.77.1.98", true, false, "Router", "gone", "public", "up", "Cisco Systems");
    MainForm->addDevice("10.77.1.10", false, true, "unknown", "unknown", "public", "down", "unknown");
    processEvents();
    pass();
    const std::vector<QStringList> expected = {
        {"10.77.1.7", "slow", "SNMP & ICMP", "unknown", "unknown", "up", "v1"},
        {"10.77.1.99", "unknown", "ICMP", "unknown", "unknown", "down", ""},
        {"10.77.1.40", "vireo-agent", "SNMP & ICMP", "unknown", "Net-SNMP", "up", "v1"},
        {"10.77.1.98", "gone", "SNMP", "Router", "Cisco Systems", "down", "v1"},
        {"10.77.1.10", "edge-gw", "SNMP & ICMP", "Router", "Cisco Systems", "up", "v1"},
    };
    EXPECT_EQ(allRows(), expected);
    sh("ip addr del 10.77.1.7/32 dev lo");
}

// A device cleared or removed while its probe is under way does not come back when the probe's late
// answer arrives, from a polling pass or from a scan; a removal drops nothing about the other
// devices, whose answers in flight still count.
TEST_F(PollingTest, ClearOrRemoveDuringAProbeBringsNoRowBack)
{
    // Longer than the 600 ms reply delay, so the answers do arrive, but only after the row has
    // been cleared or removed.
    SNMPtimeout = 1500;
    ICMPtimeout = 1500;
    addAddress("10.77.1.81/32");
    addAddress("10.77.1.82/32");
    UdpResponder removed("10.77.1.81", 161, [](const Datagram& d) { return std::optional(sysNameAnswer(d, "removed")); });
    UdpResponder kept("10.77.1.82", 161, [](const Datagram& d) { return std::optional(sysNameAnswer(d, "kept")); });
    removed.setReplyDelayMs(600);
    kept.setReplyDelayMs(600);
    for (const bool scan : {false, true})
        for (const bool clear : {true, false}) {
            const std::string name = std::string(scan ? "scan" : "pass") + (clear ? ", Clear" : ", Remove device");
            MainForm->clearStringGrid();
            for (const char* ip : {"10.77.1.81", "10.77.1.82"})
                MainForm->addDevice(ip, true, true, "unknown", "unknown", "public", "down", "unknown");
            processEvents();
            // The responders live through all four rounds and their counts keep growing, so each
            // round compares with its own starting value.
            const int asked = removed.requestCount();
            const int askedKept = kept.requestCount();
            if (scan) {
                scanIPrangeForm->showForm();
                processEvents();
                const char* from[] = {"10", "77", "1", "81"};
                const char* to[] = {"10", "77", "1", "82"};
                for (int i = 0; i < 4; ++i) {
                    scanIPrangeForm->fromEdits[i]->setText(from[i]);
                    scanIPrangeForm->toEdits[i]->setText(to[i]);
                }
                scanIPrangeForm->startButtonClick();
            } else {
                MainForm->TimerTimer();
            }
            // Both probes under way.
            ASSERT_TRUE(waitFor([&] { return removed.requestCount() > asked && kept.requestCount() > askedKept; }, 5000))
                << name;
            if (clear) {
                MainForm->clearButton->click();
            } else {
                MainForm->StringGrid->selectRow(1);
                // Makes sure the selected row is the device to be removed; otherwise the checks
                // below would look at the wrong one.
                ASSERT_EQ(MainForm->StringGrid->cellText(0, 1), "10.77.1.81");
                MainForm->removeDeviceButtonClick();
            }
            // Covers both kinds of round: whichever of the pass or the scan was started must have
            // ended, so a late answer has had its chance to bring the row back.
            ASSERT_TRUE(waitFor([&] { return !scanIPrangeForm->polling().passRunning() && !scanIPrangeForm->scanning(); },
                                10000))
                << name;
            processEvents();
            EXPECT_TRUE(row("10.77.1.81").isEmpty()) << name;
            if (clear)
                EXPECT_EQ(deviceCount(), 0) << name;
            else
                EXPECT_EQ(row("10.77.1.82").mid(1, 6),
                          QStringList({"kept", "SNMP & ICMP", "unknown", "unknown", "up", "v1"}))
                    << name;
        }
    sh("ip addr del 10.77.1.81/32 dev lo");
    sh("ip addr del 10.77.1.82/32 dev lo");
}

TEST_F(PollingTest, TickDuringAPassStartsNothingAndIntervalZeroStartsNone)
{
    // The silent agent holds the pass open for this long, so the two extra ticks below fall inside
    // it.
    SNMPtimeout = 1000;
    ICMPtimeout = 1000;
    // A listed device whose agent never answers counts the gets it is sent.
    addAddress("10.77.1.80/32");
    // An empty optional means no reply is sent, yet the request is still counted.
    UdpResponder silent("10.77.1.80", 161, [](const Datagram&) { return std::nullopt; });
    MainForm->addDevice("10.77.1.80", true, true, "unknown", "unknown", "public", "up", "unknown");
    for (const Agent& a : agents())
        MainForm->addDevice(a.ip, true, false, "unknown", "unknown", "public", "down", "unknown");
    processEvents();
    MainForm->TimerTimer();
    // TimerTimer returns while the probes are still running; the extra ticks prove something only
    // if that holds here.
    ASSERT_TRUE(scanIPrangeForm->polling().passRunning());
    MainForm->TimerTimer();
    MainForm->TimerTimer();
    ASSERT_TRUE(waitFor([] { return !scanIPrangeForm->polling().passRunning(); }, 20000));
    processEvents();
    // Three ticks gave one request: the two later ones started no pass, and a silent device is
    // asked once per pass.
    EXPECT_EQ(silent.requestCount(), 1);
    for (const Agent& a : agents())
        EXPECT_EQ(row(a.ip).value(5), "up") << a.ip;
    sh("ip addr del 10.77.1.80/32 dev lo");

    MainForm->setPollingTimerInterval(0);
    EXPECT_FALSE(MainForm->Timer->isActive());
    MainForm->setPollingTimerInterval(1);
    EXPECT_TRUE(MainForm->Timer->isActive());
    MainForm->setPollingTimerInterval(0);
}

} // namespace
