// The LLDP-MIB decoding, the matching of neighbours into a map, the links' CSV, the node positions
// file and the Graphviz layout, with scripted data.

#include "discovery/LinkMap.h"
#include "discovery/MapLayout.h"
#include "LldpObjects.h"
#include "protocol/Ber.h"
#include "support/qt/ScriptedPrompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace lldptest;
using Kind = LldpId::Kind;

// The kind is part of the case because subtype numbers differ between the two: 4 is a MAC address
// for a chassis but a network address for a port.
struct IdCase {
    Kind kind;
    int subtype;
    std::string bytes;
    const char* text; // nullptr: malformed
};

TEST(LldpDecoding, ChassisAndPortIdsAreShownByTheirKindOrRefused)
{
    const IdCase cases[] = {
        {Kind::Chassis, 4, macOf(0x1b), "02:00:00:00:00:1B"},
        {Kind::Port, 3, macOf(0x1b), "02:00:00:00:00:1B"},
        {Kind::Chassis, 4, macOf(1).substr(1), nullptr},         // a MAC address of 5 bytes
        {Kind::Port, 3, macOf(1) + "x", nullptr},                 // and of 7
        {Kind::Chassis, 5, bytes({1, 10, 0, 0, 1}), "10.0.0.1"}, // network address, IPv4
        {Kind::Port, 4, bytes({2, 0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "fe80::1"},
        {Kind::Chassis, 5, bytes({1, 10, 0, 0}), nullptr},        // IPv4 of 3 bytes
        {Kind::Port, 4, bytes({1}), nullptr},                     // a family and nothing
        {Kind::Port, 5, "Gi0/1", "Gi0/1"},                        // interface name
        {Kind::Chassis, 7, "switch-7", "switch-7"},               // local
        {Kind::Port, 7, bytes({0x01, 0xff}), "01 FF"},            // bytes that are no text
        {Kind::Port, 1, "uplink\tto core", "uplink to core"},     // a tab does not reach a cell
        {Kind::Port, 0, "eth0", nullptr},                         // subtypes outside 1 to 7
        {Kind::Chassis, 8, "eth0", nullptr},
        {Kind::Port, 5, "", nullptr},                             // no bytes, or more than 255
        {Kind::Port, 5, std::string(256, 'a'), nullptr},
    };
    for (const IdCase& c : cases) {
        const auto text = lldpIdText(c.kind, {c.subtype, c.bytes});
        // The bytes are traced in hex because some cases hold bytes that cannot be printed.
        SCOPED_TRACE(std::to_string(c.subtype) + " " + hexText(c.bytes));
        // value_or turns an unexpected refusal into a readable mismatch instead of reading an
        // empty optional.
        if (c.text)
            EXPECT_EQ(text.value_or(QStringLiteral("<malformed>")), QString::fromUtf8(c.text));
        else
            EXPECT_FALSE(text) << text->toStdString();
    }
}

TEST(LldpDecoding, ManagementAddressesFromIndexArcs)
{
    struct Case {
        std::vector<std::uint32_t> arcs;
        const char* text;
    };
    // The arcs are the family, the number of bytes, then one arc for each byte: {1, 4, 10, 77, 0,
    // 2} is family 1 with the four bytes of 10.77.0.2. A family other than 1 and 2 is not refused
    // but shown by its number and hex bytes, as family 6 is.
    const Case cases[] = {
        {{1, 4, 10, 77, 0, 2}, "10.77.0.2"},
        {{2, 16, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {{6, 2, 0xab, 0xcd}, "family 6: AB CD"},
        {{1, 5, 10, 77, 0, 2}, nullptr},     // the length arc says 5, four follow
        {{1, 3, 10, 77, 0}, nullptr},        // IPv4 of 3 bytes
        {{1, 4, 10, 77, 0, 256}, nullptr},   // an arc that is no byte
        {{2, 4, 10, 77, 0, 2}, nullptr},     // IPv6 of 4 bytes
        {{1}, nullptr},
        {{1, 0}, nullptr},                   // no bytes
        {{70000, 1, 1}, nullptr},            // no address family
    };
    for (const Case& c : cases) {
        const auto address = managementAddressFromArcs(c.arcs.data(), c.arcs.size());
        SCOPED_TRACE(c.text ? c.text : "malformed");
        // A refused address is empty, so the loop must go on before the dereference below.
        if (!c.text) {
            EXPECT_FALSE(address);
            continue;
        }
        ASSERT_TRUE(address);
        EXPECT_EQ(managementAddressText(*address).value_or(QString()), QString::fromLatin1(c.text));
    }
}

// Feeds scripted objects to LldpTables as a walk of a device would. The OID prefix picks the add
// call, rfind(prefix, 0) == 0 being a "starts with" test. A remote address is passed by its OID
// alone, since the address is spelled out in the index arcs.
DeviceLldp collect(const std::vector<Object>& objects)
{
    DeviceLldp device;
    LldpTables tables(device);
    for (const Object& o : objects) {
        if (o.oid.rfind(remAddr, 0) == 0)
            tables.addRemoteAddress(o.oid);
        else if (o.oid.rfind(rem, 0) == 0)
            tables.addRemote(o.oid, o.value, o.tag);
        else
            tables.addLocal(o.oid, o.value, o.tag);
    }
    // Called once, after the last object and before the device is used.
    tables.finish();
    return device;
}

TEST(LldpTables, AHostsTablesGiveItsChassisPortsAndNeighbour)
{
    const DeviceLldp d = collect(hostObjects());
    EXPECT_TRUE(d.hasLldp);
    EXPECT_EQ(d.malformed, 0);
    EXPECT_EQ(d.chassis, (LldpId {4, macOf(1)}));
    EXPECT_EQ(d.sysName, "sw1");
    ASSERT_EQ(d.addresses.size(), 1u);
    EXPECT_EQ(managementAddressText(d.addresses[0]).value(), QStringLiteral("10.77.1.2"));
    // Ports are keyed by their LLDP number, the same number that a neighbour's localPort holds, so
    // key 3 here and localPort 3 below name the same port.
    ASSERT_EQ(d.ports.count(3), 1u);
    EXPECT_EQ(d.ports.at(3).name(), QStringLiteral("eth0"));
    ASSERT_EQ(d.neighbours.size(), 1u);
    const LldpNeighbour& n = d.neighbours[0];
    // The first arc of a remote row's index is its time mark, followed by the local port and the
    // neighbour's own index.
    EXPECT_EQ(n.timeMark, 100u);
    EXPECT_EQ(n.localPort, 3);
    EXPECT_EQ(n.chassis, (LldpId {4, macOf(2)}));
    EXPECT_EQ(n.sysName, "sw2");
    EXPECT_EQ(n.portName(), QStringLiteral("eth1")); // the description, not the port's MAC address
    ASSERT_EQ(n.addresses.size(), 1u);
    EXPECT_TRUE(n.addresses[0].isIpv4());
}

// Each defect added to the host's objects: the defective row is left out and counted once, the
// valid neighbour stays.
TEST(LldpTables, MalformedRowsAreLeftOutAndCounted)
{
    // Builds a second, valid neighbour at time mark 100, local port 3, index 2, then lets `spoil`
    // put a single defect into it.
    const auto row2 = [](std::function<void(std::vector<Object>&)> spoil) {
        std::vector<Object> objects = neighbourRow("100.3.2", 5, "eth9", "other");
        spoil(objects);
        return objects;
    };
    // Replaces the value and tag of one column but keeps the object's own OID, which is why the
    // cases can pass an empty OID. The dot after the column number keeps column 1 from matching
    // column 10.
    const auto set = [](int column, Object o) {
        return [column, o](std::vector<Object>& objects) {
            for (Object& x : objects)
                if (x.oid.rfind(rem + "." + std::to_string(column) + ".", 0) == 0)
                    x = {x.oid, o.value, o.tag};
        };
    };
    // Takes one column out of the row, as if the agent had not sent it.
    const auto drop = [](int column) {
        return [column](std::vector<Object>& objects) {
            std::erase_if(objects, [&](const Object& x) { return x.oid.rfind(rem + "." + std::to_string(column) + ".", 0) == 0; });
        };
    };
    struct Case {
        const char* what;
        std::vector<Object> extra;
    };
    const Case cases[] = {
        {"a chassis MAC address of 5 bytes", row2(set(5, octets("", macOf(5).substr(1))))},
        {"a chassis subtype outside 1 to 7", row2(set(4, integer("", 9)))},
        {"a port subtype sent as OCTET STRING", row2(set(6, octets("", "3")))},
        {"an integer that is no number", row2(set(4, {"", "4x", ValueTag::Integer}))},
        {"no port ID", row2(drop(7))},
        {"no chassis subtype", row2(drop(4))},
        {"a port description of 256 bytes", row2(set(8, octets("", std::string(256, 'd'))))},
        {"an index of two arcs", {octets(rem + ".9.100.3", "short")}},
        {"local port 0", {octets(rem + ".9.100.0.1", "port zero")}},
        {"local port 5000", {octets(rem + ".9.100.5000.1", "port 5000")}},
        {"an address of a neighbour not in the table", {integer(remAddr + ".3.100.3.9.1.4.10.0.0.9", 2)}},
        {"an address whose length arc does not fit", {integer(remAddr + ".3.100.3.1.1.5.10.0.0.9", 2)}},
        {"a local port whose ID is a MAC of 4 bytes", {integer(loc + ".7.1.2.4", 3), octets(loc + ".7.1.3.4", "abcd")}},
        {"a local port numbered 0", {octets(loc + ".7.1.4.0", "eth0")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Object> objects = hostObjects();
        objects.insert(objects.end(), c.extra.begin(), c.extra.end());
        const DeviceLldp d = collect(objects);
        // The count is by row and not by object: a spoiled neighbour adds several objects, yet
        // raises it by one.
        EXPECT_EQ(d.malformed, 1);
        ASSERT_EQ(d.neighbours.size(), 1u);
        EXPECT_EQ(d.neighbours[0].sysName, "sw2");
        // Shows that the two defective local ports are left out as well, since only the host's own
        // port remains.
        EXPECT_EQ(d.ports.size(), 1u);
    }
    // A bad local chassis leaves the device without one, its links still read.
    std::vector<Object> objects = hostObjects();
    // Relies on the order of hostObjects(): the entry at position 1 gives way to an empty chassis
    // ID.
    objects[1] = octets(loc + ".2.0", "");
    const DeviceLldp d = collect(objects);
    EXPECT_FALSE(d.chassis.valid());
    EXPECT_EQ(d.malformed, 1);
    EXPECT_EQ(d.neighbours.size(), 1u);
}

TEST(LldpNaming, PortsAreShownByNameNeverABareMacWhenANameIsKnown)
{
    // The names are added from the weakest to the strongest, so each new one must take over from
    // the last: description, ifDescr, ifName, then an ID that is itself an interface name.
    LldpPort port {3, {3, macOf(1)}, "the uplink", QString(), QString()};
    EXPECT_EQ(port.name(), QStringLiteral("the uplink"));
    port.ifDescr = QStringLiteral("Intel Ethernet");
    EXPECT_EQ(port.name(), QStringLiteral("Intel Ethernet"));
    port.ifName = QStringLiteral("eth0");
    EXPECT_EQ(port.name(), QStringLiteral("eth0"));
    port.id = {5, "Gi0/3"};
    EXPECT_EQ(port.name(), QStringLiteral("Gi0/3")); // LLDP's own interface name
    // With no name at all the MAC address is shown, and with no ID either, the port number.
    EXPECT_EQ((LldpPort {7, {3, macOf(1)}, "", QString(), QString()}).name(), QStringLiteral("02:00:00:00:00:01"));
    EXPECT_EQ((LldpPort {7, {}, "", QString(), QString()}).name(), QStringLiteral("port 7"));

    LldpNeighbour n;
    // A neighbour has no ifName or ifDescr to draw on, so the order is an interface name as ID,
    // then the description, then the ID's own text.
    n.port = {3, macOf(9)};
    EXPECT_EQ(n.portName(), QStringLiteral("02:00:00:00:00:09")); // nothing else names it
    n.portDescription = "ge-0/0/1";
    EXPECT_EQ(n.portName(), QStringLiteral("ge-0/0/1"));
    n.port = {7, "523"}; // a local ID such as an ifIndex says less than the description
    EXPECT_EQ(n.portName(), QStringLiteral("ge-0/0/1"));
    n.port = {5, "xe-1/0/0"};
    EXPECT_EQ(n.portName(), QStringLiteral("xe-1/0/0"));
}

// A device read, with ports named by ifName and neighbours as given.
DeviceLldp readOf(const QString& address, int chassis, const std::string& sysName,
                  std::vector<std::pair<int, QString>> ports, std::vector<LldpNeighbour> neighbours)
{
    DeviceLldp d;
    d.address = address;
    d.hasLldp = true;
    d.chassis = {4, macOf(chassis)};
    d.sysName = sysName;
    // The port's MAC address is derived from chassis * 16 + number, and seen() uses the same
    // formula, so a neighbour's port ID equals the one in that device's own read: chassis 2, port
    // 5 is macOf(37) in both. Port numbers must stay below 16, or two chassis would share an ID:
    // chassis 1, port 17 and chassis 2, port 1 are both 33.
    for (const auto& [number, name] : ports)
        d.ports[number] = {number, {3, macOf(chassis * 16 + number)}, "", name, QString()};
    d.neighbours = std::move(neighbours);
    return d;
}

// A neighbour on local port `localPort`: the device `chassis`'s port `port` (as readOf names it).
LldpNeighbour seen(int localPort, int chassis, int port, const std::string& sysName,
                   std::vector<ManagementAddress> addresses = {}, const std::string& portDescr = "")
{
    LldpNeighbour n;
    n.localPort = localPort;
    n.index = 1;
    n.chassis = {4, macOf(chassis)};
    // Must stay the same formula as in readOf, or the two ends of a link no longer find each
    // other.
    n.port = {3, macOf(chassis * 16 + port)};
    n.portDescription = portDescr;
    n.sysName = sysName;
    n.addresses = std::move(addresses);
    return n;
}

ManagementAddress ipv4(int a, int b, int c, int d)
{
    return {1, bytes({a, b, c, d})};
}

MapDevice listed(const char* address, const char* name, const char* status = "up")
{
    return {QString::fromLatin1(address), QString::fromLatin1(name), QStringLiteral("public"), 1, true, false,
            QString::fromLatin1(status)};
}

// Flattens each link to "local|port|remote|port|learned from", so a whole map compares as a list
// of strings. Links refer to their ends by index into map.nodes.
QStringList rows(const LinkMap& map)
{
    QStringList list;
    for (const MapLink& l : map.links)
        list << QStringList {map.nodes[std::size_t(l.local)].title(), l.localPort, map.nodes[std::size_t(l.remote)].title(),
                             l.remotePort, l.learnedFrom.join(QStringLiteral(", "))}
                    .join(QLatin1Char('|'));
    return list;
}

TEST(LinkMatching, ALinkSeenFromBothEndsIsOneWithItsPortsNamedAtBothEnds)
{
    const std::vector<MapDevice> devices {listed("10.0.0.1", "sw1"), listed("10.0.0.2", "sw2")};
    const std::vector<DeviceLldp> reads {
        readOf("10.0.0.2", 2, "sw2", {{5, QStringLiteral("ge5")}}, {seen(5, 1, 1, "sw1", {ipv4(10, 0, 0, 1)})}),
        readOf("10.0.0.1", 1, "sw1", {{1, QStringLiteral("ge1")}}, {seen(1, 2, 5, "sw2", {ipv4(10, 0, 0, 2)}, "port five")}),
    };
    const LinkMap map = buildLinkMap(devices, reads);
    EXPECT_EQ(rows(map), QStringList {QStringLiteral("sw1 (10.0.0.1)|ge1|sw2 (10.0.0.2)|ge5|10.0.0.1, 10.0.0.2")});
    EXPECT_EQ(map.nodes.size(), 2u);
    EXPECT_EQ(map.summary(), QStringLiteral("1 links among 2 nodes, read from 2 of 2 devices"));
}

// The remote end is matched by management address first, then chassis ID, then system name.
TEST(LinkMatching, NeighboursMatchByAddressThenChassisThenName)
{
    struct Case {
        const char* what;
        // Chassis 7 and 9 belong to no device that was read, so in those cases only the address or
        // the name can match. The chassis case carries the name "sw2" but has chassis 3 and must
        // end at sw3, which shows that the chassis outranks the name.
        LldpNeighbour neighbour;
        const char* remote; // node title
    };
    // Listed: 10.0.0.2 "sw2" (chassis 2, also announces 192.168.9.2), 10.0.0.3 "sw3" (chassis 3),
    // and two devices named "twin".
    const Case cases[] = {
        {"a listed address", seen(1, 7, 1, "whatever", {ipv4(10, 0, 0, 3)}), "sw3 (10.0.0.3)"},
        {"an address the device announces of itself", seen(1, 7, 1, "", {ipv4(192, 168, 9, 2)}), "sw2 (10.0.0.2)"},
        {"the address wins over the chassis", seen(1, 2, 1, "", {ipv4(10, 0, 0, 3)}), "sw3 (10.0.0.3)"},
        {"the chassis ID", seen(1, 3, 1, "sw2", {ipv4(172, 16, 0, 1)}), "sw3 (10.0.0.3)"},
        {"the system name, in any case", seen(1, 9, 1, "SW2"), "sw2 (10.0.0.2)"},
        {"a name two devices share matches neither", seen(1, 9, 1, "twin"), "twin (not managed)"},
        {"\"unknown\" is no name", seen(1, 9, 1, "unknown"), "unknown (not managed)"},
        {"nothing matches", seen(1, 9, 1, "h9", {ipv4(10, 9, 9, 9)}), "h9 (not managed)"},
    };
    // The last device is really listed as "unknown", so a neighbour of that name stays unmanaged
    // because the name is ignored, not because nothing bears it.
    std::vector<MapDevice> devices {listed("10.0.0.1", "sw1"), listed("10.0.0.2", "sw2"), listed("10.0.0.3", "sw3"),
                                       listed("10.0.0.4", "twin"), listed("10.0.0.5", "twin"),
                                       listed("10.0.0.6", "unknown")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case. Only sw1 reports a neighbour, which is why each map must have
        // exactly one link.
        DeviceLldp sw2 = readOf("10.0.0.2", 2, "sw2", {}, {});
        sw2.addresses = {ipv4(192, 168, 9, 2)};
        const std::vector<DeviceLldp> reads {readOf("10.0.0.1", 1, "sw1", {{1, QStringLiteral("ge1")}}, {c.neighbour}), sw2,
                                             readOf("10.0.0.3", 3, "sw3", {}, {})};
        const LinkMap map = buildLinkMap(devices, reads);
        ASSERT_EQ(map.links.size(), 1u);
        EXPECT_EQ(map.nodes[std::size_t(map.links[0].remote)].title(), QString::fromLatin1(c.remote));
    }
}

TEST(LinkMatching, NeighboursNotListedAreOneNodeWithWhatLldpSaysOfThem)
{
    const std::vector<MapDevice> devices {listed("10.0.0.1", "sw1"), listed("10.0.0.2", "sw2", "down"),
                                             listed("10.0.0.9", "quiet")};
    const ManagementAddress v6 {2, bytes({0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7})};
    // The two reads without links differ: `quiet` carries a failure, while noLldp has neither a
    // failure nor LLDP data. The summary counts them separately.
    DeviceLldp quiet;
    quiet.address = QStringLiteral("10.0.0.9");
    quiet.failure = QStringLiteral("No answer from the agent");
    DeviceLldp noLldp;
    noLldp.address = QStringLiteral("10.0.0.2");
    // Both neighbours have chassis 7, but only the first brings addresses. They must still become
    // one node with two links, which makes four nodes with the three listed devices.
    const std::vector<DeviceLldp> reads {
        readOf("10.0.0.1", 1, "sw1", {{1, QStringLiteral("ge1")}, {2, QStringLiteral("ge2")}},
               {seen(1, 7, 1, "h7", {v6, ipv4(10, 7, 0, 7)}, "eth0"), seen(2, 7, 2, "h7", {}, "eth1")}),
        noLldp, quiet};
    const LinkMap map = buildLinkMap(devices, reads);
    EXPECT_EQ(rows(map), (QStringList {QStringLiteral("sw1 (10.0.0.1)|ge1|h7 (not managed)|eth0|10.0.0.1"),
                                       QStringLiteral("sw1 (10.0.0.1)|ge2|h7 (not managed)|eth1|10.0.0.1")}));
    // A node that is not listed is keyed by "lldp:", the chassis subtype and the ID's bytes in
    // hex, here lldp:4:020000000007. Listed devices are keyed by their address.
    const int h7 = map.indexOf(QStringLiteral("lldp:4:") + QString::fromLatin1(QByteArray::fromStdString(macOf(7)).toHex()));
    // Must hold before the index is used, since the cast would turn a negative one into a huge
    // number.
    ASSERT_GE(h7, 0);
    const MapNode& node = map.nodes[std::size_t(h7)];
    EXPECT_FALSE(node.managed);
    EXPECT_EQ(node.state(), NodeState::NotManaged);
    // The IPv6 address came first in the neighbour's list, so the choice goes by family and not by
    // position.
    EXPECT_EQ(node.address, QStringLiteral("10.7.0.7")); // the IPv4 address, for Add device
    EXPECT_EQ(node.managementAddresses, (QStringList {QStringLiteral("fe80::7"), QStringLiteral("10.7.0.7")}));
    EXPECT_EQ(node.chassis, QStringLiteral("02:00:00:00:00:07"));
    // Every listed SNMP device is a node, with its state; the one that did not answer says why.
    const MapNode& sw2 = map.nodes[std::size_t(map.indexOf(QStringLiteral("10.0.0.2")))];
    EXPECT_EQ(sw2.state(), NodeState::Down);
    EXPECT_EQ(map.nodes[std::size_t(map.indexOf(QStringLiteral("10.0.0.9")))].readFailure,
              QStringLiteral("No answer from the agent"));
    EXPECT_EQ(map.summary(), QStringLiteral("2 links among 4 nodes, read from 1 of 3 devices; 1 without LLDP; 1 not "
                                            "read (10.0.0.9: No answer from the agent)"));
}

TEST(LinkMatching, NodeStatesFollowTheDeviceListsTexts)
{
    // The texts are those of the device list's status. Two of them share NotResponding, and a text
    // with no state of its own gives Unknown, as the empty one does.
    const std::pair<const char*, NodeState> cases[] = {
        {"up", NodeState::Up},
        {"down", NodeState::Down},
        {"auth failed", NodeState::AuthFailed},
        {"SNMP not responding", NodeState::NotResponding},
        {"not responding", NodeState::NotResponding},
        {"", NodeState::Unknown},
        {"not listed", NodeState::Unknown},
    };
    for (const auto& [text, state] : cases)
        EXPECT_EQ(nodeStateOf(QString::fromLatin1(text)), state) << text;
}

TEST(LinkMatching, CsvQuotesEveryFieldAndDisarmsFormulas)
{
    const std::vector<MapDevice> devices {listed("10.0.0.1", "core \"A\", rack 2")};
    const std::vector<DeviceLldp> reads {
        readOf("10.0.0.1", 1, "", {{1, QStringLiteral("ge1")}}, {seen(1, 7, 1, "=HYPERLINK(\"x\")", {}, "-1")})};
    // Quotes inside a field are doubled, so core "A" becomes core ""A"". A field that starts with
    // "=" gets a leading apostrophe, which makes a spreadsheet take it as text, while the port
    // "-1", a plain number, is written unchanged.
    EXPECT_EQ(linksCsv(buildLinkMap(devices, reads)),
              QStringLiteral("\"Local device\",\"Local port\",\"Remote device\",\"Remote port\",\"Learned from\"\r\n"
                             "\"core \"\"A\"\", rack 2 (10.0.0.1)\",\"ge1\",\"'=HYPERLINK(\"\"x\"\") (not managed)\","
                             "\"-1\",\"10.0.0.1\"\r\n"));
}

TEST(MapPositions, SavedPositionsReadBackAndBadLinesAreSkipped)
{
    QTemporaryDir dir;
    // The temporary directory starts empty and the test makes no config/ in it, so saving has to
    // create that directory.
    const QString path = dir.filePath(QStringLiteral("config/mapPositions.txt"));
    const QHash<QString, QPointF> positions {{QStringLiteral("10.0.0.1"), {12.5, -40}},
                                             {QStringLiteral("lldp:4:020000000007"), {300, 7}}};
    ASSERT_TRUE(saveMapPositions(path, positions));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line is key, x and y, parted by tabs, with one decimal and a CRLF. A QHash has no fixed
    // order, so this comparison holds only if the lines are written in a settled order.
    EXPECT_EQ(file.readAll(), QByteArray("10.0.0.1\t12.5\t-40.0\r\nlldp:4:020000000007\t300.0\t7.0\r\n"));
    file.close();
    // Starts at -1 so that the 0 below proves the load has set it.
    int skipped = -1;
    EXPECT_EQ(loadMapPositions(path, &skipped), positions);
    EXPECT_EQ(skipped, 0);

    ASSERT_TRUE(file.open(QIODevice::Append));
    // Six lines with one defect each: no tabs, an x that is no number, one that is not finite, one
    // far out of range, an empty key, and a field too many. The good lines before them must still
    // load.
    file.write("no tabs here\r\n10.0.0.2\tx\t1\r\n10.0.0.3\tnan\t1\r\n10.0.0.4\t1e300\t1\r\n\t1\t2\r\n10.0.0.5\t1\t2\t3\r\n");
    file.close();
    EXPECT_EQ(loadMapPositions(path, &skipped), positions);
    EXPECT_EQ(skipped, 6);
    // A file that does not exist gives no positions, and the count goes from 6 back to 0 instead
    // of keeping the last load's value.
    EXPECT_TRUE(loadMapPositions(dir.filePath(QStringLiteral("none.txt")), &skipped).isEmpty());
    EXPECT_EQ(skipped, 0);
}

// Boxes of the map's node size that overlap.
int overlaps(const std::vector<QPointF>& centres)
{
    // Two boxes of 150 by 44 overlap when their centres are closer than 150 across and also closer
    // than 44 down. Centres (0, 0) and (20, 0) count as an overlap; (0, 0) and (150, 0) only touch
    // and do not.
    int n = 0;
    for (std::size_t i = 0; i < centres.size(); ++i)
        for (std::size_t j = i + 1; j < centres.size(); ++j)
            if (std::fabs(centres[i].x() - centres[j].x()) < 150 && std::fabs(centres[i].y() - centres[j].y()) < 44)
                ++n;
    return n;
}

TEST(MapLayoutTest, GraphvizPlacesNodesApartAndKeepsPinnedOnes)
{
    // A ring of eight with a spoke, one node pinned far away.
    MapLayoutInput input;
    // The remainder closes the ring: node 7 is joined to node 0.
    for (int i = 0; i < 8; ++i) {
        input.nodes.push_back({150, 44, std::nullopt, std::nullopt});
        input.edges.emplace_back(i, (i + 1) % 8);
    }
    input.nodes[3].pinned = QPointF(2000, -500);
    input.edges.emplace_back(0, 4);
    input.edges.emplace_back(2, 2); // a loop is no edge for the layout
    const MapLayoutResult r = layOutMap(input);
    ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    EXPECT_EQ(r.engine, QStringLiteral("neato"));
    ASSERT_EQ(r.centres.size(), 8u);
    // Compared exactly: a pinned centre comes back as it was given, neither scaled nor shifted
    // with the drawing.
    EXPECT_EQ(r.centres[3], QPointF(2000, -500));
    // The others are laid out around it, not where Graphviz's own drawing would put them.
    for (int neighbour : {2, 4})
        EXPECT_LT(QLineF(r.centres[std::size_t(neighbour)], r.centres[3]).length(), 600) << neighbour;
    EXPECT_EQ(overlaps(r.centres), 0);

    // A node the drawing would put over a pinned one moves off it: here between two pinned close
    // together.
    MapLayoutInput chain;
    // Node 1 is joined to both ends, and these are pinned only 20 apart, so its natural place is
    // on top of them.
    chain.nodes.assign(3, {150, 44, std::nullopt, std::nullopt});
    chain.nodes[0].pinned = QPointF(0, 0);
    chain.nodes[2].pinned = QPointF(20, 0);
    chain.edges = {{0, 1}, {1, 2}};
    const MapLayoutResult c = layOutMap(chain);
    ASSERT_EQ(c.centres.size(), 3u);
    EXPECT_EQ(c.centres[0], QPointF(0, 0));
    EXPECT_EQ(c.centres[2], QPointF(20, 0));
    // The two pinned boxes overlap each other and may not be moved, so that pair is left out and
    // node 1 is checked against each of them separately.
    EXPECT_EQ(overlaps({c.centres[0], c.centres[1]}) + overlaps({c.centres[2], c.centres[1]}), 0);

    // Without pinned nodes, a map laid out again stays where it was.
    MapLayoutInput again = input;
    again.nodes[3].pinned.reset();
    // Each node starts at its earlier centre moved by (5000, 5000), a place the layout would
    // hardly reach unless it used the start positions.
    for (std::size_t i = 0; i < again.nodes.size(); ++i)
        again.nodes[i].start = r.centres[i] + QPointF(5000, 5000);
    const MapLayoutResult moved = layOutMap(again);
    ASSERT_EQ(moved.centres.size(), 8u);
    QPointF centre;
    // Single nodes may shift when the map is laid out again, so the test compares the mean of the
    // eight centres, each adding an eighth.
    for (const QPointF& c : moved.centres)
        centre += c / 8;
    QPointF before;
    for (const QPointF& c : r.centres)
        before += c / 8;
    // The mean may drift by less than 300, little against the offset of 5000 on each axis.
    EXPECT_LT(QLineF(centre, before + QPointF(5000, 5000)).length(), 300);

    // A large map goes to sfdp.
    MapLayoutInput large;
    // Twenty nodes above the limit, so that the engine has to change.
    for (int i = 0; i < neatoNodeLimit + 20; ++i) {
        large.nodes.push_back({150, 44, std::nullopt, std::nullopt});
        // Node 0 is passed over because i is the divisor below, and a remainder by zero is
        // undefined.
        if (i > 0)
            large.edges.emplace_back(i, (i * 7) % i);
    }
    const MapLayoutResult big = layOutMap(large);
    // Checked first, so that a failed layout stops the test with its reason and not with a wrong
    // engine or count.
    ASSERT_TRUE(big.failure.isEmpty()) << big.failure.toStdString();
    EXPECT_EQ(big.engine, QStringLiteral("sfdp"));
    ASSERT_EQ(big.centres.size(), large.nodes.size());
    // Has to come before the overlap check: comparisons with NaN are false, so a centre that is no
    // number would pass there as overlapping nothing.
    for (const QPointF& c : big.centres)
        ASSERT_TRUE(std::isfinite(c.x()) && std::isfinite(c.y()));
    EXPECT_EQ(overlaps(big.centres), 0);
}

} // namespace
