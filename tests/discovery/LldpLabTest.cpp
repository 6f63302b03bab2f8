// The network map against real LLDP: devices in network namespaces of their own, wired by veth
// links, each with snmpd and (but one) lldpd as its LLDP-MIB subagent. The lab:
//
//   sw1 (SNMPv2c)  sw1-p1 --- sw2-p1  sw2 (SNMPv3 only)
//                  sw1-p2 --- h3-p1   h3 (not listed at first; names its ports in its port IDs)
//                             h3-p2 --- sw2-p2
//                                       sw2-p3 --- d4-p1  d4 (SNMPv1, no LLDP)

#include "LldpLab.h"

#include "core/RadioGroup.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/TaddDeviceForm.h"
#include "discovery/TnetworkMapForm.h"
#include "manage/TmanageForm.h"
#include "protocol/SnmpV3Client.h"
#include "protocol/SnmpV3Devices.h"
#include "support/qt/StationFixture.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

class LldpLabTest : public StationFixture {
protected:
    static void SetUpTestSuite()
    {
        if (!LldpLab::available(unavailable))
            return;
        try {
            lab = std::make_unique<LldpLab>();
            lab->add({"sw1"});
            lab->add({"sw2", true, false, "labuser", {}});
            lab->add({"h3", true, true, "", {"configure lldp portidsubtype ifname"}});
            lab->add({"d4", false});
            lab->wire("sw1", "sw1-p1", "sw2", "sw2-p1");
            lab->wire("sw1", "sw1-p2", "h3", "h3-p1");
            lab->wire("h3", "h3-p2", "sw2", "sw2-p2");
            lab->wire("sw2", "sw2-p3", "d4", "d4-p1");
            lab->start();
            for (const char* name : {"sw1", "sw2", "h3"})
                if (!lab->waitForNeighbours(name, 2))
                    throw std::runtime_error(std::string(name) + " did not see its two neighbours:\n" +
                                             lab->describe(name));
        } catch (const std::exception& e) {
            labFailure = e.what();
        }
    }
    static void TearDownTestSuite() { lab.reset(); }

    void SetUp() override
    {
        if (!unavailable.empty())
            GTEST_SKIP() << unavailable;
        ASSERT_TRUE(labFailure.empty()) << labFailure;
        StationFixture::SetUp();
    }
    void TearDown() override
    {
        if (unavailable.empty())
            StationFixture::TearDown();
    }

    static QString ip(const char* name) { return QString::fromStdString(lab->address(name)); }

    // sw1 by SNMPv2c, sw2 by SNMPv3 (the station keeps the user's keys for it), d4 by SNMPv1.
    void listLab()
    {
        DeviceRegistry& registry = MainForm->registry();
        const auto add = [&](const char* name, std::int32_t version) {
            registry.addDevice(ip(name), true, false, QStringLiteral("unknown"), QString::fromLatin1(name),
                               QStringLiteral("public"), QStringLiteral("up"), QStringLiteral("unknown"), version);
        };
        add("sw1", SnmpVersion::V2c);
        SnmpV3Client client(snmpV3::engines());
        client.ReceiveTimeout = 2000;
        const SnmpV3Result engine = client.discover(lab->address("sw2"), 161);
        ASSERT_TRUE(engine.ok()) << engine.text();
        const SnmpV3Profile profile {"labuser", SecurityLevel::authPriv, AuthProtocol::sha1, LldpLab::v3Passphrase,
                                     PrivProtocol::aes128, LldpLab::v3Passphrase, {}};
        SnmpV3Credentials credentials;
        ASSERT_EQ(profile.localise(engine.engineId, credentials), UsmStatus::ok);
        snmpV3::setCredentials(lab->address("sw2"), credentials);
        add("sw2", SnmpVersion::V3);
        add("d4", SnmpVersion::V1);
    }

    TnetworkMapForm* openMap()
    {
        QTest::mouseClick(MainForm->networkMapButton, Qt::LeftButton);
        TnetworkMapForm* map = MainForm->networkMapForm;
        EXPECT_TRUE(map && map->isVisible());
        return map;
    }

    static bool settled(TnetworkMapForm* map) { return !map->reading() && !map->layingOut(); }

    // The links table as the operator reads it, a row per line, in the table's order.
    static QStringList table(TnetworkMapForm* map)
    {
        const QAbstractItemModel* model = map->linksTable->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model->columnCount(); ++c)
                cells << model->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    static inline std::unique_ptr<LldpLab> lab;
    static inline std::string unavailable;
    static inline std::string labFailure;
};

TEST_F(LldpLabTest, TheLinksTableEqualsTheWiring)
{
    listLab();
    TnetworkMapForm* map = openMap();
    ASSERT_TRUE(map);
    ASSERT_TRUE(waitFor([&] { return settled(map) && !map->linkMap().nodes.empty(); }, 120000));

    // A link seen from both ends is one row; sw2's links are read with its SNMPv3 user; d4, whose
    // agent has no LLDP-MIB, adds none; ports are named at both ends (ifName, or the neighbour's
    // port description where its port ID is a MAC address, or its interface-name port ID).
    EXPECT_EQ(table(map), (QStringList {
                              QStringLiteral("sw1 (10.77.1.2)|sw1-p1|sw2 (10.77.2.2)|sw2-p1|10.77.1.2, 10.77.2.2"),
                              QStringLiteral("sw1 (10.77.1.2)|sw1-p2|h3 (not managed)|h3-p1|10.77.1.2"),
                              QStringLiteral("sw2 (10.77.2.2)|sw2-p2|h3 (not managed)|h3-p2|10.77.2.2"),
                          }));
    EXPECT_EQ(map->statusLabel->text(),
              QStringLiteral("3 links among 4 nodes, read from 2 of 3 devices; 1 without LLDP"));

    // Every listed device is a node coloured by its status; the neighbour not listed is grey and
    // carries the management address it announces.
    for (const char* name : {"sw1", "sw2", "d4"}) {
        const MapNodeItem* node = map->nodeItem(ip(name));
        ASSERT_TRUE(node) << name;
        EXPECT_TRUE(node->isVisible());
        EXPECT_EQ(node->colour(), nodeColour(NodeState::Up)) << name;
    }
    const auto h3 = std::find_if(map->linkMap().nodes.begin(), map->linkMap().nodes.end(),
                                 [](const MapNode& n) { return n.name == QLatin1String("h3"); });
    ASSERT_NE(h3, map->linkMap().nodes.end());
    EXPECT_FALSE(h3->managed);
    EXPECT_EQ(h3->address, ip("h3"));
    EXPECT_EQ(map->nodeItem(h3->key)->colour(), nodeColour(NodeState::NotManaged));
    EXPECT_EQ(map->edgeItems().size(), 3u);

    // The device list's status shows on the map as it changes.
    MainForm->registry().setStatusOf(ip("sw2"), QStringLiteral("down"));
    EXPECT_TRUE(waitFor([&] { return map->nodeItem(ip("sw2"))->colour() == nodeColour(NodeState::Down); }));

    // A double click on a node opens Manage device for it.
    map->mapView->centerOn(map->nodeItem(ip("sw1")));
    const QPoint sw1 = map->mapView->mapFromScene(map->nodeItem(ip("sw1"))->pos());
    QTest::mouseClick(map->mapView->viewport(), Qt::LeftButton, {}, sw1);
    QTest::mouseDClick(map->mapView->viewport(), Qt::LeftButton, {}, sw1);
    QTest::mouseRelease(map->mapView->viewport(), Qt::LeftButton, {}, sw1);
    EXPECT_TRUE(waitFor([] { return manageForm->isVisible(); }));
    EXPECT_EQ(manageForm->manageIP, ip("sw1"));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('|')).toStdString();
}

TEST_F(LldpLabTest, ANeighbourNotListedIsAddedFromTheMap)
{
    listLab();
    TnetworkMapForm* map = openMap();
    ASSERT_TRUE(map);
    ASSERT_TRUE(waitFor([&] { return settled(map) && !map->linkMap().nodes.empty(); }, 120000));
    const auto h3 = std::find_if(map->linkMap().nodes.begin(), map->linkMap().nodes.end(),
                                 [](const MapNode& n) { return !n.managed; });
    ASSERT_NE(h3, map->linkMap().nodes.end());

    std::unique_ptr<QMenu> menu(map->nodeMenu(h3->key));
    ASSERT_TRUE(menu);
    auto* add = menu->findChild<QAction*>(QStringLiteral("addDeviceAction"));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->text(), QStringLiteral("Add device"));
    ASSERT_TRUE(add->isEnabled());
    add->trigger();
    ASSERT_TRUE(addDeviceForm->isVisible());
    QStringList typed;
    for (QLineEdit* e : addDeviceForm->byteEdits)
        typed << e->text();
    EXPECT_EQ(typed.join(QLatin1Char('.')), ip("h3"));

    addDeviceForm->protocolRadioGroup->setItemIndex(0); // SNMP
    addDeviceForm->versionRadioGroup->setItemIndex(1);  // v2c
    QTest::mouseClick(addDeviceForm->okButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return MainForm->deviceExists(QStringLiteral("10.77.3.2")) > 0; }, 30000));

    // Read again, h3 is a listed device: its link to sw1, seen from both ends now, stays one row.
    QTest::mouseClick(map->refreshButton, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return settled(map) && map->nodeItem(ip("h3")); }, 120000));
    EXPECT_EQ(table(map), (QStringList {
                              QStringLiteral("sw1 (10.77.1.2)|sw1-p1|sw2 (10.77.2.2)|sw2-p1|10.77.1.2, 10.77.2.2"),
                              QStringLiteral("sw1 (10.77.1.2)|sw1-p2|h3 (10.77.3.2)|h3-p1|10.77.1.2, 10.77.3.2"),
                              QStringLiteral("sw2 (10.77.2.2)|sw2-p2|h3 (10.77.3.2)|h3-p2|10.77.2.2, 10.77.3.2"),
                          }));
    EXPECT_EQ(map->nodeItem(ip("h3"))->colour(), nodeColour(NodeState::Up));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('|')).toStdString();
}

} // namespace
