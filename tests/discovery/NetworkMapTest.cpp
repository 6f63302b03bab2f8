// The LLDP read over SNMP against scripted agents (SNMPv1 and SNMPv2c, with and without LLDP-MIB),
// the read as a job, and the "Network map" window: colours, the links table, dragging, the node
// menu, zoom, and the exports.

#include "LldpObjects.h"
#include "../core/EventLoopWait.h"
#include "../manage/ManageAgents.h"

#include "core/Job.h"
#include "discovery/LinksTableModel.h"
#include "discovery/TnetworkMapForm.h"
#include "manage/SnmpAccess.h"
#include "support/qt/ScriptedPrompts.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

using namespace lldptest;

namespace {

// A double click as a mouse gives it: press, release, double click, release.
void doubleClick(QWidget* widget, QPoint at)
{
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

bool waitFor(const std::function<bool()>& condition)
{
    // The limit is 20000 ms; running out gives false, so callers wrap the call in ASSERT_TRUE or
    // EXPECT_TRUE.
    return processEventsUntil(condition, 20000);
}

std::vector<AgentObject> agentObjects(bool withLldp)
{
    // The ifName of port 3 differs on purpose from the "eth0" that hostObjects gives as its LLDP
    // description, so a test can tell which of the two was used. Both objects sort after the LLDP
    // tables, so without those a walk runs into foreign objects and not into the end.
    std::vector<AgentObject> objects {{"1.3.6.1.2.1.1.5.0", ValueTag::OctetString, "agent"},
                                      {"1.3.6.1.2.1.31.1.1.1.1.3", ValueTag::OctetString, "eth0-ifname"}};
    // The two structs order their fields differently: Object has the value before the tag,
    // AgentObject the tag before the value.
    if (withLldp)
        for (const Object& o : hostObjects())
            objects.push_back({o.oid, o.tag, o.value});
    return objects;
}

class LldpRead : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        vireo::test::addAddress("10.66.0.1/32");
        vireo::test::addSilentSubnet("10.66.1.0/24");
    }
    // The default address answers only while the calling test holds a ScriptedAgent on it.
    DeviceLldp read(std::int32_t version, const std::string& address = "10.66.0.1")
    {
        return readDeviceLldp(WalkPeer {stationSnmp(), address, "public", {}, version});
    }
};

// The same tables whichever version reads them; ports without an LLDP name get their ifName.
TEST_F(LldpRead, EachVersionReadsTheTablesAndNamesThePorts)
{
    ScriptedAgent agent("10.66.0.1", agentObjects(true));
    // One agent serves both passes, so its request log at the end covers SNMPv1 and SNMPv2c
    // together.
    for (std::int32_t version : {SnmpVersion::V1, SnmpVersion::V2c}) {
        SCOPED_TRACE(version);
        const DeviceLldp d = read(version);
        EXPECT_TRUE(d.hasLldp);
        EXPECT_TRUE(d.failure.isEmpty()) << d.failure.toStdString();
        EXPECT_EQ(d.malformed, 0);
        // Subtype 4 marks a chassis ID that is a MAC address, here the 02:00:00:00:00:01 of
        // macOf(1).
        EXPECT_EQ(d.chassis, (LldpId {4, macOf(1)}));
        ASSERT_EQ(d.neighbours.size(), 1u);
        EXPECT_EQ(d.neighbours[0].sysName, "sw2");
        ASSERT_EQ(d.neighbours[0].addresses.size(), 1u);
        // The address is not in the object's value but in its index: 1.4.10.77.2.2 reads as family
        // 1 (IPv4), length 4, then the four bytes.
        EXPECT_EQ(managementAddressText(d.neighbours[0].addresses[0]).value(), QStringLiteral("10.77.2.2"));
        // Asserted first because at(3) throws when the port is absent.
        ASSERT_EQ(d.ports.count(3), 1u);
        EXPECT_EQ(d.ports.at(3).name(), QStringLiteral("eth0-ifname"));
    }
    // SNMPv2c reads with GetBulk.
    int bulks = 0;
    // The comparison adds 0 or 1 per request. SNMPv1 has no GetBulk, so any hit comes from the
    // SNMPv2c pass.
    for (const auto& [pdu, oid] : agent.requests())
        bulks += pdu == ValueTag::GetBulkRequest;
    EXPECT_GT(bulks, 0);
}

// An agent without LLDP-MIB adds nothing and says nothing, however its objects end; a silent one
// is named.
TEST_F(LldpRead, AgentsWithoutLldpAddNothingQuietly)
{
    {
        // The block ends this agent's life before the next one takes the same address.
        ScriptedAgent agent("10.66.0.1", agentObjects(false)); // objects after the LLDP tables
        for (std::int32_t version : {SnmpVersion::V1, SnmpVersion::V2c}) {
            const DeviceLldp d = read(version);
            EXPECT_FALSE(d.hasLldp);
            EXPECT_TRUE(d.failure.isEmpty()) << d.failure.toStdString();
        }
    }
    {
        // The only object sorts before the LLDP tables, so a walk runs off the end of the agent's
        // data. SNMPv1 reports that as an error status and SNMPv2c as an endOfMibView value, and
        // neither may count as a failure.
        ScriptedAgent agent("10.66.0.1", {{"0.1.1", ValueTag::Integer, "1"}}); // nothing after them
        for (std::int32_t version : {SnmpVersion::V1, SnmpVersion::V2c}) {
            const DeviceLldp d = read(version);
            EXPECT_FALSE(d.hasLldp);
            EXPECT_TRUE(d.failure.isEmpty()) << d.failure.toStdString();
        }
    }
    // Unlike an agent without LLDP-MIB, which leaves `failure` empty, a silent one fills it; that
    // is what tells the two apart.
    const DeviceLldp silent = read(SnmpVersion::V2c, "10.66.1.9");
    EXPECT_FALSE(silent.hasLldp);
    EXPECT_EQ(silent.failure, QStringLiteral("No answer from the agent"));
}

TEST_F(LldpRead, TheReadJobMatchesTheDevicesIntoAMap)
{
    ScriptedAgent agent("10.66.0.1", agentObjects(true));
    Jobs jobs;
    std::optional<LinkMap> map;
    bool ended = false;
    int progressed = 0;
    // The first device answers with hostObjects, whose one neighbour announces 10.77.2.2. The
    // second entry is listed under just that address, so the link should end at it.
    startLinkRead(
        jobs,
        {{QStringLiteral("10.66.0.1"), QStringLiteral("sw1"), QStringLiteral("public"), 1, true, false, QStringLiteral("up")},
         {QStringLiteral("10.77.2.2"), QStringLiteral("icmp-only"), QString(), 0, false, true, QStringLiteral("up")}},
        [&](int done, int total) { progressed = done * 10 + total; }, [&](LinkMap&& m) { map = std::move(m); },
        [&](bool cancelled) { ended = !cancelled; });
    // A cancelled read leaves `ended` false, so it shows up here as a timeout.
    ASSERT_TRUE(waitFor([&] { return ended; }));
    ASSERT_TRUE(map);
    // The last report must be 1 of 1: 1 * 10 + 1 = 11. Had the ICMP device been counted as well,
    // the result would be 22.
    EXPECT_EQ(progressed, 11);
    // The ICMP device is not asked, but the neighbour's management address names it.
    EXPECT_EQ(map->devicesAsked, 1);
    ASSERT_EQ(map->links.size(), 1u);
    // The neighbour calls itself sw2, but the name from the device list takes precedence once the
    // address matches.
    EXPECT_EQ(map->nodes[std::size_t(map->links[0].remote)].title(), QStringLiteral("icmp-only (10.77.2.2)"));
    EXPECT_EQ(map->links[0].localPort, QStringLiteral("eth0-ifname"));
}

// The window over a map given to it, in a working directory of its own.
class MapWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The form keeps node positions in a file under a relative path, so the working directory
        // moves to a temporary one; each test then starts without saved positions and leaves none
        // behind.
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        devices = {{QStringLiteral("10.0.0.1"), QStringLiteral("sw1"), QStringLiteral("public"), 1, true, false,
                    QStringLiteral("up")},
                   {QStringLiteral("10.0.0.2"), QStringLiteral("sw2"), QStringLiteral("public"), 3, true, false,
                    QStringLiteral("auth failed")}};
    }
    void TearDown() override
    {
        // The form goes while the temporary directory is still current, so anything it might write
        // on closing lands there.
        form.reset();
        QDir::setCurrent(previous);
    }

    // sw1 and sw2 linked both ways, sw1 and a neighbour h7 not listed (IPv4 10.7.0.7), sw2 and one
    // without any IPv4 address; `more`: sw2 and one more neighbour.
    LinkMap sampleMap(bool more = false) const
    {
        DeviceLldp sw1;
        sw1.address = QStringLiteral("10.0.0.1");
        sw1.hasLldp = true;
        // Subtype 5 is an interface name, so the port ID itself serves as the port's name, with no
        // description or ifName needed.
        sw1.ports[1] = {1, {5, "ge1"}, "", QString(), QString()};
        sw1.ports[2] = {2, {5, "ge2"}, "", QString(), QString()};
        LldpNeighbour toSw2;
        toSw2.localPort = 1;
        toSw2.chassis = {4, macOf(2)};
        toSw2.port = {5, "xe9"};
        // Family 1 and four bytes make 10.0.0.2. This neighbour has no sysName and sw2 reports no
        // chassis below, so the address alone ties it to the listed device.
        toSw2.addresses = {{1, bytes({10, 0, 0, 2})}};
        LldpNeighbour toH7;
        toH7.localPort = 2;
        toH7.chassis = {4, macOf(7)};
        toH7.port = {5, "eth0"};
        toH7.sysName = "h7";
        toH7.addresses = {{1, bytes({10, 7, 0, 7})}};
        sw1.neighbours = {toH7, toSw2}; // not in port order, as an agent may list them
        DeviceLldp sw2;
        sw2.address = QStringLiteral("10.0.0.2");
        sw2.hasLldp = true;
        LldpNeighbour toV6;
        // sw2 has no entry for port 4 in `ports`, so the links table has to fall back on "port 4".
        toV6.localPort = 4;
        toV6.chassis = {4, macOf(8)};
        toV6.port = {5, "eth0"};
        toV6.sysName = "v6only";
        sw2.neighbours = {toV6};
        // The first neighbour was copied into the list, so the variable can be reused. A different
        // chassis makes h9 a node of its own, though it sits on the same port.
        if (more) {
            toV6.chassis = {4, macOf(9)};
            toV6.sysName = "h9";
            sw2.neighbours.push_back(toV6);
        }
        return buildLinkMap(devices, {sw1, sw2});
    }

    void open()
    {
        TnetworkMapForm::Station station;
        // The lambda returns the list as it is at the time of the call, so a test can edit
        // `devices` and then tell the form.
        station.listedDevices = [this] { return devices; };
        station.manage = [this](const QString& ip, std::int32_t v) { managed << QStringLiteral("%1 v%2").arg(ip).arg(v); };
        station.addDevice = [this](const QString& ip) { added << ip; };
        form = std::make_unique<TnetworkMapForm>(std::move(station));
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        // The layout goes on after showLinks returns; node positions are of use to a test only
        // once it has ended.
        form->showLinks(sampleMap());
        ASSERT_TRUE(waitFor([this] { return !form->layingOut(); }));
    }

    // Listed devices have their address as key, but that of an unlisted neighbour is the map's own
    // choice, so tests find it by name. An unknown name gives an empty key.
    QString keyOf(const char* name) const
    {
        for (const MapNode& n : form->linkMap().nodes)
            if (n.name == QLatin1String(name))
                return n.key;
        return QString();
    }
    // Gives viewport coordinates, which lie outside the visible area when the node is scrolled out
    // of view.
    QPoint onScreen(const QString& key) const { return form->mapView->mapFromScene(form->nodeItem(key)->pos()); }

    QTemporaryDir dir;
    QString previous;
    // Takes the place of the message boxes and file dialogs: it gives the answers a test has
    // queued and records what was shown. It belongs to the fixture, so its records outlast a form
    // that is reset.
    ScriptedPrompts prompts;
    std::vector<MapDevice> devices;
    std::unique_ptr<TnetworkMapForm> form;
    QStringList managed;
    QStringList added;
};

TEST_F(MapWindow, NodesAreColouredByStatusAndTheLinksTableSorts)
{
    open();
    EXPECT_EQ(form->nodeItem(QStringLiteral("10.0.0.1"))->colour(), nodeColour(NodeState::Up));
    EXPECT_EQ(form->nodeItem(QStringLiteral("10.0.0.2"))->colour(), nodeColour(NodeState::AuthFailed));
    EXPECT_EQ(form->nodeItem(keyOf("h7"))->colour(), nodeColour(NodeState::NotManaged));
    for (const MapNode& n : form->linkMap().nodes)
        EXPECT_TRUE(form->nodeItem(n.key)->isVisible()) << n.key.toStdString();
    // sw1 to sw2, sw1 to h7 and sw2 to v6only: three links among four nodes.
    EXPECT_EQ(form->edgeItems().size(), 3u);
    EXPECT_EQ(form->statusLabel->text(), QStringLiteral("3 links among 4 nodes, read from 2 of 2 devices"));

    // A status change in the device list recolours its node.
    devices[0].status = QStringLiteral("SNMP not responding");
    // Editing the vector alone tells the form nothing; this call makes it look at the list again.
    form->devicesChanged();
    EXPECT_TRUE(waitFor([this] {
        return form->nodeItem(QStringLiteral("10.0.0.1"))->colour() == nodeColour(NodeState::NotResponding);
    }));

    const QAbstractItemModel* table = form->linksTable->model();
    ASSERT_EQ(table->rowCount(), 3);
    // Reads the cells in the order now shown, so each call reflects the latest sort. The model
    // pointer is fetched once, which relies on the form keeping its model across showLinks.
    const auto column = [table](int c) {
        QStringList cells;
        for (int r = 0; r < table->rowCount(); ++r)
            cells << table->index(r, c).data().toString();
        return cells;
    };
    EXPECT_EQ(table->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Learned from"));
    // Sorted by local device, a device's links follow its ports.
    EXPECT_EQ(column(1), (QStringList {QStringLiteral("ge1"), QStringLiteral("ge2"), QStringLiteral("port 4")}));
    // sampleMap lists h7 (port 2) before sw2 (port 1), so xe9 in the first row shows that the rows
    // were sorted and not just taken as read.
    EXPECT_EQ(column(3), (QStringList {QStringLiteral("xe9"), QStringLiteral("eth0"), QStringLiteral("eth0")}));
    form->linksTable->horizontalHeader()->setSortIndicator(3, Qt::AscendingOrder);
    EXPECT_EQ(column(3), (QStringList {QStringLiteral("eth0"), QStringLiteral("eth0"), QStringLiteral("xe9")}));
    // In descending order the remote devices run v6only, sw2, h7.
    form->linksTable->horizontalHeader()->setSortIndicator(2, Qt::DescendingOrder);
    EXPECT_EQ(column(2).first(), QStringLiteral("v6only (not managed)"));
    // Numbers in the cells sort by value: sw2's 10.0.0.2 before 10.0.0.10.
    devices[0].address = QStringLiteral("10.0.0.10");
    DeviceLldp ten;
    ten.address = devices[0].address;
    ten.hasLldp = true;
    ten.neighbours.resize(1);
    ten.neighbours[0].localPort = 1;
    ten.neighbours[0].chassis = {4, macOf(7)};
    ten.neighbours[0].port = {5, "eth0"};
    // The copy has the same neighbour on the same port, so the rows differ only in their local
    // device.
    DeviceLldp two = ten;
    two.address = QStringLiteral("10.0.0.2");
    for (MapDevice& d : devices)
        d.name = QString();
    form->showLinks(buildLinkMap(devices, {ten, two}));
    form->linksTable->horizontalHeader()->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(column(0), (QStringList {QStringLiteral("10.0.0.2"), QStringLiteral("10.0.0.10")}));
}

// Names from the network are shown as text: a tooltip never takes them for markup.
TEST_F(MapWindow, NamesFromTheNetworkAreNoMarkup)
{
    open();
    DeviceLldp sw1;
    sw1.address = QStringLiteral("10.0.0.1");
    sw1.hasLldp = true;
    sw1.neighbours.resize(1);
    sw1.neighbours[0].localPort = 1;
    sw1.neighbours[0].chassis = {4, macOf(7)};
    // Qt tooltips take text that looks like HTML for rich text, so the port ID and the system name
    // each carry a tag.
    sw1.neighbours[0].port = {5, "<b>eth0</b>"};
    sw1.neighbours[0].sysName = "<img src=\"x\">";
    form->showLinks(buildLinkMap(devices, {sw1}));
    // The lookup by the raw name also shows that the node keeps it unchanged; only the tooltip is
    // escaped.
    const QString tip = form->nodeItem(keyOf("<img src=\"x\">"))->toolTip();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << tip.toStdString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    const QString cellTip = form->linksTable->model()->index(0, 3).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(cellTip.contains(QStringLiteral("&lt;b&gt;eth0&lt;/b&gt;"))) << cellTip.toStdString();
    // The cell itself must hold the raw text, or the operator would read &lt; in the table.
    EXPECT_EQ(form->linksTable->model()->index(0, 3).data().toString(), QStringLiteral("<b>eth0</b>"));
}

TEST_F(MapWindow, ADraggedNodeKeepsItsPlaceAcrossReadsAndRuns)
{
    open();
    const QString key = QStringLiteral("10.0.0.2");
    const QPointF before = form->nodeItem(key)->pos();
    // Centring brings the node inside the viewport, where mouse events can reach it. It also
    // shifts the view, so the start point is worked out afterwards.
    form->mapView->centerOn(form->nodeItem(key));
    const QPoint from = onScreen(key);
    QTest::mousePress(form->mapView->viewport(), Qt::LeftButton, {}, from);
    // Four moves of (15, 10) end at (60, 40), the same point as the release.
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(form->mapView->viewport(), from + QPoint(step * 15, step * 10));
    QTest::mouseRelease(form->mapView->viewport(), Qt::LeftButton, {}, from + QPoint(60, 40));
    const QPointF placed = form->nodeItem(key)->pos();
    // If the drag had done nothing, the later checks on `placed` would prove nothing, so the test
    // stops here.
    ASSERT_NE(placed, before);
    EXPECT_EQ(form->pinnedPositions().value(key), placed);
    // The path is relative to the directory set in SetUp. The file must be there already while the
    // form is open, not only after it closes.
    EXPECT_TRUE(QFile::exists(QStringLiteral("config/mapPositions.txt")));

    // The same map read again: every node stays where it is, with no new layout.
    QHash<QString, QPointF> places;
    for (const MapNode& n : form->linkMap().nodes)
        places.insert(n.key, form->nodeItem(n.key)->pos());
    // layingOut is read straight after the call, without running the event loop, so showLinks has
    // to decide before it returns whether a new layout is needed.
    form->showLinks(sampleMap());
    EXPECT_FALSE(form->layingOut());
    for (const MapNode& n : form->linkMap().nodes)
        EXPECT_EQ(form->nodeItem(n.key)->pos(), places.value(n.key)) << n.key.toStdString();

    // A read with a new node lays the map out again around the dragged one.
    form->showLinks(sampleMap(true));
    // h9 has no place yet, which is what makes a layout necessary this time.
    EXPECT_TRUE(form->layingOut());
    ASSERT_TRUE(waitFor([this] { return !form->layingOut(); }));
    EXPECT_TRUE(form->nodeItem(keyOf("h9"))->isVisible());
    EXPECT_EQ(form->nodeItem(key)->pos(), placed);

    // So does the next run of the station (positions kept to a tenth of a pixel).
    form.reset();
    // The new form shares no memory with the old one, so the position can only come from the saved
    // file.
    open();
    const QPointF again = form->nodeItem(key)->pos();
    // Rounding to a tenth moves a coordinate by at most 0.05, hence the tolerance.
    EXPECT_NEAR(again.x(), placed.x(), 0.05);
    EXPECT_NEAR(again.y(), placed.y(), 0.05);
}

TEST_F(MapWindow, DoubleClickManagesAndTheMenuAddsANeighbour)
{
    open();
    doubleClick(form->mapView->viewport(), onScreen(QStringLiteral("10.0.0.1")));
    doubleClick(form->mapView->viewport(), onScreen(keyOf("h7")));
    // Both double clicks come before this check, so the single entry also proves that the one on
    // h7 recorded nothing.
    EXPECT_EQ(managed, QStringList {QStringLiteral("10.0.0.1 v1")}); // a neighbour not listed opens nothing

    // The caller owns the menu that nodeMenu returns; the actions found in it live only as long as
    // it does.
    std::unique_ptr<QMenu> menu(form->nodeMenu(keyOf("h7")));
    auto* add = menu->findChild<QAction*>(QStringLiteral("addDeviceAction"));
    ASSERT_TRUE(add && add->isEnabled());
    add->trigger();
    // The address handed over is the one the neighbour announces, not its key in the map.
    EXPECT_EQ(added, QStringList {QStringLiteral("10.7.0.7")});

    // Without an IPv4 management address there is nothing to add.
    menu.reset(form->nodeMenu(keyOf("v6only")));
    // The reset has destroyed the previous menu and its actions, so the old pointer must be
    // replaced.
    add = menu->findChild<QAction*>(QStringLiteral("addDeviceAction"));
    ASSERT_TRUE(add);
    // The entry stays in the menu but is disabled.
    EXPECT_FALSE(add->isEnabled());

    menu.reset(form->nodeMenu(QStringLiteral("10.0.0.2")));
    auto* manage = menu->findChild<QAction*>(QStringLiteral("manageDeviceAction"));
    ASSERT_TRUE(manage);
    manage->trigger();
    // The version is passed on from the device list, where sw2 has 3.
    EXPECT_EQ(managed.last(), QStringLiteral("10.0.0.2 v3"));
}

TEST_F(MapWindow, TheWheelZoomsAndFitShowsTheWholeMap)
{
    open();
    const QRectF all = form->scene->itemsBoundingRect();
    // Gives the part of the scene now in view, worked out afresh on each call so that it follows
    // the zoom.
    const auto shown = [this] { return form->mapView->mapToScene(form->mapView->viewport()->rect()).boundingRect(); };
    EXPECT_TRUE(shown().contains(all));
    const double scale = form->mapView->transform().m11();
    const QPoint centre = form->mapView->viewport()->rect().center();
    // Wheel angles come in eighths of a degree and a usual notch is 120, so 480 stands for four
    // notches forward. The factor of 1.5 asked for below needs about 1.11 per notch.
    QWheelEvent wheel(centre, form->mapView->viewport()->mapToGlobal(centre), QPoint(), QPoint(0, 480), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(form->mapView->viewport(), &wheel);
    EXPECT_GT(form->mapView->transform().m11(), scale * 1.5);
    // Zoomed in, the view must no longer hold the whole map; otherwise the check after the fit
    // button would pass without the button doing anything.
    EXPECT_FALSE(shown().contains(all));
    QTest::mouseClick(form->fitButton, Qt::LeftButton);
    EXPECT_TRUE(shown().contains(all));
}

TEST_F(MapWindow, ExportsThePictureAndTheLinks)
{
    TnetworkMapForm::Station station;
    form = std::make_unique<TnetworkMapForm>(station);
    // The slot is called directly because this form is never shown. It has been given no links, so
    // the user must get the message and no file dialog, hence the empty filter list.
    form->exportPngButtonClick();
    EXPECT_EQ(prompts.infos, QStringList {QStringLiteral("The map is empty: there is nothing to export.")});
    EXPECT_TRUE(prompts.fileFilters.isEmpty());
    form.reset();

    open();
    // The name is given without an extension; finding map.png afterwards shows that the export
    // adds it.
    prompts.answerNextFile(dir.filePath(QStringLiteral("map")));
    QTest::mouseClick(form->exportPngButton, Qt::LeftButton);
    const QImage png(dir.filePath(QStringLiteral("map.png")));
    ASSERT_FALSE(png.isNull());
    const QRectF area = form->scene->itemsBoundingRect();
    // The picture is 40 pixels wider than the drawing, at one pixel per scene unit; the tolerance
    // of 2 leaves room for rounding.
    EXPECT_NEAR(png.width(), area.width() + 40, 2);
    EXPECT_NE(png.pixel(png.width() / 2, png.height() / 2), png.pixel(0, 0)); // something is drawn

    prompts.answerNextFile(dir.filePath(QStringLiteral("map.svg")));
    QTest::mouseClick(form->exportSvgButton, Qt::LeftButton);
    QFile svg(dir.filePath(QStringLiteral("map.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const QByteArray text = svg.readAll();
    EXPECT_TRUE(text.contains("<svg")) << text.left(200).toStdString();
    EXPECT_TRUE(text.contains(">sw1<")) << "the node names are text in the picture";

    prompts.answerNextFile(dir.filePath(QStringLiteral("links.csv")));
    QTest::mouseClick(form->exportCsvButton, Qt::LeftButton);
    QFile csv(dir.filePath(QStringLiteral("links.csv")));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // The file must hold just what linksCsv gives for the same map, encoded as UTF-8.
    EXPECT_EQ(QString::fromUtf8(csv.readAll()), linksCsv(form->linkMap()));
    // One filter for each dialog so far, in the order of the exports. This is checked before the
    // failing export below, which asks for a file name too.
    EXPECT_EQ(prompts.fileFilters, (QStringList {QStringLiteral("PNG images (*.png)|*.png"),
                                                 QStringLiteral("SVG images (*.svg)|*.svg"),
                                                 QStringLiteral("CSV files (*.csv)|*.csv")}));

    // A file that cannot be written is named in a box.
    prompts.answerNextFile(dir.filePath(QStringLiteral("no/such/folder/links.csv")));
    // The folder does not exist, so the file cannot be opened for writing.
    QTest::mouseClick(form->exportCsvButton, Qt::LeftButton);
    // Asserted, since the next line reads the first entry.
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].startsWith(QStringLiteral("Cannot write"))) << prompts.errors[0].toStdString();
}

} // namespace
