#include "DiscoveryFixture.h"
#include "support/SnmpBytes.h"

#include "core/RadioGroup.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/ListGrid.h"
#include "core/TMainForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TscanIPrangeForm.h"
#include "discovery/TseedScanForm.h"
#include "discovery/scanIPsThread.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <set>

using namespace vireo::test;

namespace {

// Two more agents on 10.77.3.0/24: one that speaks SNMPv1 and SNMPv2c with the community "public",
// and one whose "public" is SNMPv1 only (it drops v2c requests unanswered).
std::unique_ptr<SnmpAgent> bothVersions;
std::unique_ptr<SnmpAgent> v1Only;

class SnmpVersionTest : public DiscoveryFixture {
protected:
    static void SetUpTestSuite()
    {
        DiscoveryFixture::SetUpTestSuite();
        if (bothVersions)
            return;
        addAddress("10.77.3.10/32");
        addAddress("10.77.3.20/32");
        AgentOptions both;
        both.address = "10.77.3.10";
        both.sysName = "core-v2";
        bothVersions = std::make_unique<SnmpAgent>(both);
        AgentOptions old;
        old.address = "10.77.3.20";
        old.sysName = "legacy-v1";
        old.readCommunity = "legacy";
        old.extraConfig = {"com2sec v1public default public", "group v1group v1 v1public",
                           "view v1view included .1", "access v1group \"\" v1 noauth exact v1view none none"};
        v1Only = std::make_unique<SnmpAgent>(old);
    }
    static void TearDownTestSuite()
    {
        bothVersions.reset();
        v1Only.reset();
    }
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        SNMPtimeout = 150;
        ICMPtimeout = 150;
    }

    // Runs a scan of one window with the version choice (0 v1, 1 v2c) and waits for its end.
    void scan(ScanWindow* w, int version, const QString& from, const QString& to = {})
    {
        w->showForm();
        processEvents();
        auto* versions = w->findChild<TRadioGroup*>("versionRadioGroup");
        ASSERT_NE(versions, nullptr);
        EXPECT_EQ(versions->title(), "SNMP version");
        versions->button(version)->click();
        auto set = [](const std::array<QLineEdit*, 4>& edits, const QString& address) {
            const QStringList parts = address.split('.');
            for (int i = 0; i < 4; ++i)
                edits[i]->setText(parts[i]);
        };
        if (w == scanIPrangeForm) {
            set(scanIPrangeForm->fromEdits, from);
            set(scanIPrangeForm->toEdits, to);
            scanIPrangeForm->startButtonClick();
        } else {
            set(seedScanForm->seedEdits, from);
            seedScanForm->startButtonClick();
        }
        ASSERT_TRUE(waitFor([&] { return !w->scanning() && !w->isVisible(); }, 60000));
        processEvents();
    }
    void addDevice(const QString& ip, int version)
    {
        TaddDeviceForm* w = addDeviceForm;
        MainForm->addDeviceButton->click();
        processEvents();
        EXPECT_EQ(w->versionRadioGroup->title(), "SNMP version");
        const QStringList parts = ip.split('.');
        for (int i = 0; i < 4; ++i)
            w->byteEdits[i]->setText(parts[i]);
        w->protocolRadioGroup->button(0)->click();
        w->versionRadioGroup->button(version)->click();
        QTest::mouseClick(w->okButton, Qt::LeftButton);
        ASSERT_TRUE(waitFor([w] { return !w->probing(); }, 10000));
        processEvents();
    }
    static int recordVersion(const QString& ip)
    {
        const auto rec = MainForm->registry().recordAt(MainForm->registry().deviceExists(ip));
        return rec ? rec->snmpVersion : -1;
    }
};

// v1 is the default of both scan windows; a v2c scan finds the agent that speaks v2c as v2c and the
// v1-only agent, after its v2c get went unanswered, as v1.
TEST_F(SnmpVersionTest, ScansFindEachAgentInTheVersionItAnswers)
{
    for (ScanWindow* w : {static_cast<ScanWindow*>(scanIPrangeForm), static_cast<ScanWindow*>(seedScanForm)}) {
        SCOPED_TRACE(w->windowTitle().toStdString());
        EXPECT_EQ(w->findChild<TRadioGroup*>("versionRadioGroup")->itemIndex(), 0);
        // Every choice and edit of the window keeps its natural size beside the new group.
        w->showForm();
        processEvents();
        for (QRadioButton* b : w->findChildren<QRadioButton*>())
            EXPECT_TRUE(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height())
                << b->text().toStdString();
        for (QLineEdit* e : w->findChildren<QLineEdit*>())
            EXPECT_GE(e->height(), e->sizeHint().height()) << e->objectName().toStdString();
        for (const int version : {1, 0}) {
            SCOPED_TRACE(version);
            MainForm->registry().clear();
            processEvents();
            scan(w, version, "10.77.3.5", "10.77.3.25");
            const std::vector<QStringList> expected = {
                {"10.77.3.10", "core-v2", "SNMP & ICMP", "unknown", "Net-SNMP", "up", version == 1 ? "v2c" : "v1"},
                {"10.77.3.20", "legacy-v1", "SNMP & ICMP", "unknown", "Net-SNMP", "up", "v1"},
            };
            EXPECT_EQ(allRows(), expected);
            EXPECT_EQ(recordVersion("10.77.3.10"), version);
            EXPECT_EQ(recordVersion("10.77.3.20"), 0);
        }
    }
}

// The add-device dialog offers the version; v2c falls back to v1 as the scans do. The device grid
// shows the version in its last column, headed "SNMP".
TEST_F(SnmpVersionTest, AddDeviceWithTheVersionAndTheGridShowsIt)
{
    EXPECT_EQ(addDeviceForm->versionRadioGroup->itemIndex(), 0);
    addDevice("10.77.3.10", 1);
    addDevice("10.77.3.20", 1);
    addDevice("10.77.1.40", 0);
    const std::vector<QStringList> expected = {
        {"10.77.3.10", "core-v2", "SNMP", "unknown", "Net-SNMP", "up", "v2c"},
        {"10.77.3.20", "legacy-v1", "SNMP", "unknown", "Net-SNMP", "up", "v1"},
        {"10.77.1.40", "vireo-agent", "SNMP", "unknown", "Net-SNMP", "up", "v1"},
    };
    EXPECT_EQ(allRows(), expected);
    ListGrid* grid = MainForm->StringGrid;
    ASSERT_EQ(grid->columnCount(), 7);
    EXPECT_EQ(grid->cellText(6, 0), "SNMP");
    EXPECT_EQ(grid->cellText(5, 0), "Status");
    EXPECT_EQ(grid->cellText(6, 1), "v2c");
    EXPECT_EQ(grid->cellText(6, 2), "v1");
    EXPECT_EQ(recordVersion("10.77.3.10"), 1);
}

// Polling asks each device in its own version, without falling back: a v2c device whose agent
// answers only v1 keeps its old name (no SNMP answer), while the v2c agent's row is refreshed.
TEST_F(SnmpVersionTest, PollingAsksEachDeviceInItsOwnVersion)
{
    MainForm->addDevice("10.77.3.10", true, false, "x", "old-a", "public", "down", "y", 1);
    MainForm->addDevice("10.77.3.20", true, false, "x", "old-b", "public", "down", "y", 1);
    processEvents();
    statuses.clear();
    MainForm->TimerTimer();
    ASSERT_TRUE(waitRecordingStatus([&] { return statuses.back() == "Status: idle"; }, 20000));
    processEvents();
    EXPECT_EQ(row("10.77.3.10"), QStringList({"10.77.3.10", "core-v2", "SNMP & ICMP", "unknown", "Net-SNMP", "up", "v2c"}));
    // Up by its echo; the v2c gets went unanswered.
    EXPECT_EQ(row("10.77.3.20"), QStringList({"10.77.3.20", "old-b", "SNMP & ICMP", "x", "y", "up", "v2c"}));
}

// The gets of a v1 probe, byte for byte at a scripted agent that answers v1 only: the same three
// requests whether the scan was v1 or v2c; the v2c scan first sends the same sysName get with
// version 1. Every get carries a NULL value and a request-id of its own.
TEST_F(SnmpVersionTest, V1RequestsStayByteForByte)
{
    addAddress("10.77.3.30/32");
    UdpResponder agent("10.77.3.30", 161, [](const Datagram& d) -> std::optional<std::string> {
        if (d.bytes.size() > 4 && d.bytes[4] == 0)
            return sysNameAnswer(d, "scripted");
        return std::nullopt;
    });
    // SEQUENCE { version 0, "public", GetRequest { request-id (shown as 0), 0, 0, { { sysName,
    // sysObjectID or sysDescr (arc 5, 2 or 1), NULL } } } }.
    const auto v1Get = [](char arc) {
        return std::string("\x30\x26\x02\x01\x00\x04\x06public\xa0\x19\x02\x01\x00", 18) +
               std::string("\x02\x01\x00\x02\x01\x00\x30\x0e\x30\x0c\x06\x08\x2b\x06\x01\x02\x01\x01", 18) +
               arc + std::string("\x00\x05\x00", 3);
    };
    const std::vector<std::string> v1Gets = {v1Get(5), v1Get(2), v1Get(1)};
    const auto masked = [](std::vector<Datagram> requests, std::size_t from) {
        std::vector<std::string> bytes;
        std::set<std::int32_t> ids;
        for (std::size_t i = from; i < requests.size(); ++i) {
            std::int32_t id = 0;
            bytes.push_back(withRequestIdZero(requests[i].bytes, &id));
            ids.insert(id);
        }
        EXPECT_EQ(ids.size(), bytes.size()) << "a request-id of its own for every request";
        return bytes;
    };
    scanIPrangeForm->findChild<TRadioGroup*>("protocolRadioGroup")->button(0)->click();

    scan(scanIPrangeForm, 0, "10.77.3.30", "10.77.3.30");
    EXPECT_EQ(masked(agent.requests(), 0), v1Gets);
    EXPECT_EQ(row("10.77.3.30").value(6), "v1");

    MainForm->registry().clear();
    const std::size_t before = agent.requests().size();
    scan(scanIPrangeForm, 1, "10.77.3.30", "10.77.3.30");
    const std::vector<Datagram> all = agent.requests();
    ASSERT_EQ(all.size(), before + 4);
    const std::string v2c = all[before].bytes;
    ASSERT_GT(v2c.size(), 20u);
    std::string v1Form = withRequestIdZero(v2c);
    v1Form[4] = 0;
    EXPECT_EQ(v1Form, v1Gets[0]);
    EXPECT_EQ(masked(all, before + 1), v1Gets);
    EXPECT_EQ(row("10.77.3.30").value(6), "v1");
    sh("ip addr del 10.77.3.30/32 dev lo");
}

} // namespace
