/*
 * Turns the objects of SNMP walks into a device's chassis, ports and neighbours. readDeviceLldp
 * walks up to three subtrees in turn and hands each object to LldpTables, which takes the row key
 * from the OID's index arcs and gathers the cells in maps, because a walk goes column by column
 * and a row's cells arrive far apart. finish then moves the complete, valid rows into the
 * DeviceLldp and counts the others, so it has to follow the last object. Interface names are asked
 * for at the end, when the ports with neighbours are known.
 */
#include "discovery/LldpLinks.h"

#include "core/TextBytes.h"
#include "manage/MibWalk.h"
#include "mib/MibNodeList.h"
#include "protocol/Ber.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>

namespace {

constexpr std::size_t maxIdBytes = 255;
constexpr std::size_t maxTextBytes = 255;
constexpr std::size_t maxAddressBytes = 31;
// Index arcs are checked against these two bounds before they are narrowed to std::int32_t, so the
// casts keep their value.
constexpr std::int64_t maxPortNumber = 4096;
constexpr std::int64_t maxRemIndex = 2147483647;

std::vector<std::uint32_t> arcsOf(const std::string& oid)
{
    std::vector<std::uint32_t> arcs;
    // Text that does not parse ends up with no arcs, which below() treats as outside the root.
    if (!parseOid(QString::fromLatin1(oid.data(), qsizetype(oid.size())), arcs))
        arcs.clear();
    return arcs;
}

// The arcs of `oid` after `root`; nothing when `oid` is not below it.
std::optional<std::vector<std::uint32_t>> below(const std::string& oid, const char* root)
{
    // A walk passes the same root for every object, so its parsed arcs are kept until the root
    // changes. Being thread_local, the cache needs no lock when devices are read on several
    // threads.
    static thread_local std::string lastRoot;
    static thread_local std::vector<std::uint32_t> rootArcs;
    if (lastRoot != root) {
        lastRoot = root;
        rootArcs = arcsOf(root);
    }
    std::vector<std::uint32_t> arcs = arcsOf(oid);
    // The length test comes first so that std::equal cannot read past the end of arcs. It also
    // turns away the root itself, so the result holds at least one arc.
    if (arcs.size() <= rootArcs.size() || !std::equal(rootArcs.begin(), rootArcs.end(), arcs.begin()))
        return std::nullopt;
    return std::vector<std::uint32_t>(arcs.begin() + std::ptrdiff_t(rootArcs.size()), arcs.end());
}

// An INTEGER value's number; nothing for any other type or text.
std::optional<std::int64_t> integerOf(const std::string& value, std::uint8_t tag)
{
    if (tag != ValueTag::Integer || value.empty())
        return std::nullopt;
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 with text
    // left over. Only a number that fills the whole value counts, and one too large for 64 bits
    // comes back as an error.
    if (ec != std::errc() || end != value.data() + value.size())
        return std::nullopt;
    return n;
}

bool inRange(std::int64_t n, std::int64_t low, std::int64_t high)
{
    return n >= low && n <= high;
}

// An OCTET STRING of at most `max` bytes.
bool octets(std::uint8_t tag, const std::string& value, std::size_t max)
{
    return tag == ValueTag::OctetString && value.size() <= max;
}

// Text for a node or a table cell: printable text as it is (tabs and line ends as blanks),
// anything else in hexadecimal.
QString lineText(const std::string& bytes)
{
    QString text = valueText(bytes);
    for (QChar& c : text)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return text;
}

// inet_ntop takes no length and reads 4 or 16 bytes according to the family, so callers must check
// the size of `bytes` first.
QString ipText(int family, const std::string& bytes)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(family, bytes.data(), text, sizeof text))
        return QString();
    return QString::fromLatin1(text);
}

// A network address as chassis and port IDs carry it: the IANA family, then the address.
std::optional<QString> networkAddressText(const std::string& bytes)
{
    if (bytes.size() < 2)
        return std::nullopt;
    // The cast keeps a family byte of 128 or more from turning negative. The bytes 01 0A 00 00 09
    // give family 1 and the address 10.0.0.9.
    return managementAddressText({static_cast<unsigned char>(bytes[0]), bytes.substr(1)});
}

} // namespace

QString LldpId::key() const
{
    return QString::number(subtype) + QLatin1Char(':')
        + QString::fromLatin1(QByteArray(bytes.data(), qsizetype(bytes.size())).toHex());
}

// The two kinds number their subtypes differently: 5 is an interface name for a port but a network
// address for a chassis. A subtype therefore means nothing without its kind.
bool lldpIdIsName(LldpId::Kind kind, int subtype)
{
    if (kind == LldpId::Kind::Chassis)
        return subtype == ChassisIdSubtype::interfaceName || subtype == ChassisIdSubtype::interfaceAlias;
    return subtype == PortIdSubtype::interfaceName || subtype == PortIdSubtype::interfaceAlias;
}

// Serves as the validity check as well as the display text: finish() drops a row when this returns
// nothing for one of its IDs. A default LldpId has subtype 0 and so fails.
std::optional<QString> lldpIdText(LldpId::Kind kind, const LldpId& id)
{
    if (id.subtype < 1 || id.subtype > 7 || id.bytes.empty() || id.bytes.size() > maxIdBytes)
        return std::nullopt;
    const bool chassis = kind == LldpId::Kind::Chassis;
    const int mac = chassis ? ChassisIdSubtype::macAddress : PortIdSubtype::macAddress;
    const int network = chassis ? ChassisIdSubtype::networkAddress : PortIdSubtype::networkAddress;
    if (id.subtype == mac) {
        if (id.bytes.size() != 6)
            return std::nullopt;
        return macAddressText(id.bytes);
    }
    if (id.subtype == network)
        return networkAddressText(id.bytes);
    return lineText(id.bytes);
}

std::optional<QString> managementAddressText(const ManagementAddress& address)
{
    const std::string& b = address.bytes;
    if (b.empty() || b.size() > maxAddressBytes || address.subtype < 0 || address.subtype > 65535)
        return std::nullopt;
    if (address.subtype == 1) {
        if (b.size() != 4)
            return std::nullopt;
        return ipText(AF_INET, b);
    }
    if (address.subtype == 2) {
        if (b.size() != 16)
            return std::nullopt;
        return ipText(AF_INET6, b);
    }
    // A family without a text form here is still a valid address, so it is shown in hexadecimal
    // instead of being refused.
    return QStringLiteral("family %1: %2").arg(address.subtype).arg(QString::fromLatin1(hexText(b)));
}

// The arcs 1.4.10.0.0.9 have count 6; the length arc 4 equals 6 - 2, and the address is 10.0.0.9.
// The length must match exactly, so missing or extra arcs are refused. Testing count < 2 first
// keeps count - 2 from wrapping round.
std::optional<ManagementAddress> managementAddressFromArcs(const std::uint32_t* arcs, std::size_t count)
{
    if (count < 2 || arcs[0] > 65535 || arcs[1] != count - 2)
        return std::nullopt;
    ManagementAddress address;
    address.subtype = int(arcs[0]);
    for (std::size_t i = 2; i < count; ++i) {
        if (arcs[i] > 255)
            return std::nullopt;
        address.bytes += char(arcs[i]);
    }
    if (!managementAddressText(address))
        return std::nullopt;
    return address;
}

// Unlike LldpNeighbour::portName, this does not put an interface alias first: ifName, ifDescr and
// the description come before it. The last fallback gives a name even to a port of which only the
// number is known.
QString LldpPort::name() const
{
    if (id.subtype == PortIdSubtype::interfaceName)
        if (const auto text = lldpIdText(LldpId::Kind::Port, id))
            return *text;
    if (!ifName.isEmpty())
        return ifName;
    if (!ifDescr.isEmpty())
        return ifDescr;
    if (!description.empty())
        return lineText(description);
    if (const auto text = lldpIdText(LldpId::Kind::Port, id))
        return *text;
    return QStringLiteral("port %1").arg(number);
}

QString LldpNeighbour::portName() const
{
    if (lldpIdIsName(LldpId::Kind::Port, port.subtype))
        if (const auto text = lldpIdText(LldpId::Kind::Port, port))
            return *text;
    if (!portDescription.empty())
        return lineText(portDescription);
    // The result is empty only when the port ID is malformed, and finish() keeps no such
    // neighbour.
    return lldpIdText(LldpId::Kind::Port, port).value_or(QString());
}

void LldpTables::badIndex(char table, const std::vector<std::uint32_t>& rest, std::size_t column)
{
    // Every column of a row shows the same bad index: it counts once.
    std::string key(1, table);
    // Leaving out the column arc makes the cells of one row equal: 1.5.0.0.1 and 1.7.0.0.1 with
    // column 1 both become "R.1.0.0.1". The table letter keeps equal arcs of different tables
    // apart.
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != column)
            key += '.' + std::to_string(rest[i]);
    badIndexes_.insert(std::move(key));
}

// Sorts the objects by the first arc below the root: 1 to 3 are single values of the device, 7 is
// the port table and 8 the table of its own addresses. Any object found below the root sets
// hasLldp, even a malformed one.
void LldpTables::addLocal(const std::string& oid, const std::string& value, std::uint8_t tag)
{
    const auto rest = below(oid, lldpOid::localSystemData);
    if (!rest)
        return;
    device_.hasLldp = true;
    const std::vector<std::uint32_t>& r = *rest;
    // A single value has its object number followed by instance 0, so 2.0 is the chassis ID.
    if (r.size() == 2 && r[1] == 0) {
        if (r[0] == 1) {
            const auto n = integerOf(value, tag);
            // Set even when the value is bad, so that finish() can tell a chassis reported badly
            // from one not reported at all.
            haveChassisSubtype_ = true;
            if (n && inRange(*n, 1, 7))
                device_.chassis.subtype = int(*n);
            else
                localChassisBad_ = true;
        } else if (r[0] == 2) {
            haveChassisId_ = true;
            if (octets(tag, value, maxIdBytes))
                device_.chassis.bytes = value;
            else
                localChassisBad_ = true;
        } else if (r[0] == 3) {
            // The system name stands alone, so a bad one is counted here and leaves the chassis ID
            // untouched.
            if (octets(tag, value, maxTextBytes))
                device_.sysName = value;
            else
                ++device_.malformed;
        }
        return;
    }
    if (r.size() >= 3 && r[0] == 7 && r[1] == 1) {
        // lldpLocPortEntry: column, lldpLocPortNum.
        if (r.size() != 4 || !inRange(r[3], 1, maxPortNumber)) {
            badIndex('P', r, 2);
            return;
        }
        // The first cell seen of a port creates its row and later columns fill it in.
        PortRow& row = ports_[std::int32_t(r[3])];
        row.port.number = std::int32_t(r[3]);
        switch (r[2]) {
        case 2:
            if (const auto n = integerOf(value, tag); n && inRange(*n, 1, 7)) {
                row.port.id.subtype = int(*n);
                row.haveSubtype = true;
            } else {
                // Once set, bad is not cleared: one bad cell drops the whole port in finish().
                row.bad = true;
            }
            break;
        case 3:
            row.haveId = true;
            if (octets(tag, value, maxIdBytes))
                row.port.id.bytes = value;
            else
                row.bad = true;
            break;
        case 4:
            if (octets(tag, value, maxTextBytes))
                row.port.description = value;
            else
                row.bad = true;
            break;
        default:
            break;
        }
        return;
    }
    // The address comes from the index and the value is not used: 8.1.3.1.4.10.0.0.9 is column 3
    // of the row for 10.0.0.9. Each column of the row repeats the address, hence the search before
    // it is added.
    if (r.size() >= 3 && r[0] == 8 && r[1] == 1) {
        // lldpLocManAddrEntry: column, lldpLocManAddrSubtype, lldpLocManAddr.
        const auto address = managementAddressFromArcs(r.data() + 3, r.size() - 3);
        if (!address)
            badIndex('M', r, 2);
        else if (std::find(device_.addresses.begin(), device_.addresses.end(), *address) == device_.addresses.end())
            device_.addresses.push_back(*address);
    }
}

// Below the table, 1.5.0.3.1 is column 5, the chassis ID, of the neighbour with index 1 on local
// port 3 at time mark 0. Cells that share the last three arcs build up one RemoteRow.
void LldpTables::addRemote(const std::string& oid, const std::string& value, std::uint8_t tag)
{
    const auto rest = below(oid, lldpOid::remTable);
    if (!rest)
        return;
    device_.hasLldp = true;
    const std::vector<std::uint32_t>& r = *rest;
    // lldpRemEntry: column, lldpRemTimeMark, lldpRemLocalPortNum, lldpRemIndex.
    if (r.size() != 5 || r[0] != 1 || !inRange(r[3], 1, maxPortNumber) || !inRange(r[4], 1, maxRemIndex)) {
        badIndex('R', r, 1);
        return;
    }
    // The time mark is part of the key, so entries that differ only in it stay separate
    // neighbours.
    RemoteRow& row = remotes_[RemoteKey(r[2], std::int32_t(r[3]), std::int32_t(r[4]))];
    LldpNeighbour& n = row.neighbour;
    n.timeMark = r[2];
    n.localPort = std::int32_t(r[3]);
    n.index = std::int32_t(r[4]);
    // `have` records that the column came, whatever its value; finish() requires all four ID
    // columns.
    const auto subtype = [&](int& into, bool& have) {
        have = true;
        if (const auto v = integerOf(value, tag); v && inRange(*v, 1, 7))
            into = int(*v);
        else
            row.bad = true;
    };
    const auto text = [&](std::string& into, std::size_t max) {
        if (octets(tag, value, max))
            into = value;
        else
            row.bad = true;
    };
    switch (r[1]) {
    case 4:
        subtype(n.chassis.subtype, row.haveChassisSubtype);
        break;
    case 5:
        row.haveChassis = true;
        text(n.chassis.bytes, maxIdBytes);
        break;
    case 6:
        subtype(n.port.subtype, row.havePortSubtype);
        break;
    case 7:
        row.havePort = true;
        text(n.port.bytes, maxIdBytes);
        break;
    // Columns 8 to 10 may be missing without harm to the row, but a value of the wrong type or
    // length still marks it bad.
    case 8:
        text(n.portDescription, maxTextBytes);
        break;
    case 9:
        text(n.sysName, maxTextBytes);
        break;
    case 10:
        text(n.sysDescription, maxTextBytes);
        break;
    default:
        break;
    }
}

// Collects addresses under the neighbour's key without looking for the neighbour itself; finish()
// joins the two. In 1.3.0.3.1.1.4.10.0.0.9, the arcs 0.3.1 are that key and 1.4.10.0.0.9 is the
// address.
void LldpTables::addRemoteAddress(const std::string& oid)
{
    const auto rest = below(oid, lldpOid::remManAddrTable);
    if (!rest)
        return;
    device_.hasLldp = true;
    const std::vector<std::uint32_t>& r = *rest;
    // lldpRemManAddrEntry: column, then the neighbour's index and the address.
    std::optional<ManagementAddress> address;
    // At least seven arcs are needed to reach the address's family and length, and testing the
    // size first keeps r[3] and r[4] within the vector.
    if (r.size() >= 7 && r[0] == 1 && inRange(r[3], 1, maxPortNumber) && inRange(r[4], 1, maxRemIndex))
        address = managementAddressFromArcs(r.data() + 5, r.size() - 5);
    if (!address) {
        badIndex('A', r, 1);
        return;
    }
    auto& list = remoteAddresses_[RemoteKey(r[2], std::int32_t(r[3]), std::int32_t(r[4]))];
    if (std::find(list.begin(), list.end(), *address) == list.end())
        list.push_back(*address);
}

// Call it once, after the last object. Neighbours are handled before the leftover addresses are
// counted, because each neighbour takes its own addresses out of the map.
void LldpTables::finish()
{
    // A device that reported neither half of its chassis ID is not counted as malformed. If one
    // half is missing or bad, both are cleared, so chassis.valid() is false and no half ID can be
    // matched.
    if (haveChassisSubtype_ || haveChassisId_) {
        if (localChassisBad_ || !haveChassisSubtype_ || !haveChassisId_
            || !lldpIdText(LldpId::Kind::Chassis, device_.chassis)) {
            device_.chassis = {};
            ++device_.malformed;
        }
    }
    for (auto& [number, row] : ports_) {
        if (row.bad || !row.haveSubtype || !row.haveId || !lldpIdText(LldpId::Kind::Port, row.port.id)) {
            ++device_.malformed;
            continue;
        }
        device_.ports[number] = std::move(row.port);
    }
    for (auto& [key, row] : remotes_) {
        LldpNeighbour& n = row.neighbour;
        if (row.bad || !row.haveChassisSubtype || !row.haveChassis || !row.havePortSubtype || !row.havePort
            || !lldpIdText(LldpId::Kind::Chassis, n.chassis) || !lldpIdText(LldpId::Kind::Port, n.port)) {
            ++device_.malformed;
            // The addresses go with their dropped neighbour; left in the map, they would be
            // counted a second time below.
            remoteAddresses_.erase(key);
            continue;
        }
        if (auto it = remoteAddresses_.find(key); it != remoteAddresses_.end()) {
            n.addresses = std::move(it->second);
            remoteAddresses_.erase(it);
        }
        device_.neighbours.push_back(std::move(n));
    }
    // Addresses of neighbours that are not in the table.
    device_.malformed += int(remoteAddresses_.size());
    // Objects whose index has no valid shape: one row each.
    device_.malformed += int(badIndexes_.size());
    ports_.clear();
    remotes_.clear();
    remoteAddresses_.clear();
    badIndexes_.clear();
}

// The DeviceLldp is filled through the reference that `tables` holds, so hasLldp can already be
// tested between the walks. A failure or a stop ends the walks, but what was gathered is still
// returned.
DeviceLldp readDeviceLldp(const WalkPeer& peer)
{
    DeviceLldp device;
    device.address = QString::fromStdString(peer.address);
    LldpTables tables(device);
    bool tooMany = false;
    WalkPeer limited = peer;
    // Joins the caller's stop with the object limit, so the batch callback can end a walk by
    // setting tooMany. The lambda refers to locals of this call and must not outlive it.
    limited.stopRequested = [&tooMany, &peer] { return tooMany || peer.stopped(); };
    // Walks one table into `add`; false when the read ends here (a failure, a stop).
    const auto walk = [&](const char* root, const auto& add) {
        long objects = 0;
        const WalkEnd end = walkSubtree(limited, root, [&](std::vector<WalkedObject>&& batch) {
            for (const WalkedObject& o : batch)
                add(o);
            // Counted per table and only after the batch was added, so a read that is cut off may
            // hold somewhat more than the limit. Exactly maxLldpObjects objects are still
            // accepted.
            objects += long(batch.size());
            tooMany = objects > maxLldpObjects;
        });
        // Tested before `end`, because the limit works through the stop request and would
        // otherwise pass for a cancelled read with no failure to report.
        if (tooMany) {
            device.failure = QStringLiteral("more than %1 objects below %2; the read stopped there")
                                 .arg(maxLldpObjects)
                                 .arg(QLatin1String(root));
            return false;
        }
        if (!end.failure.isEmpty())
            device.failure = end.failure;
        return !end.stopped && end.failure.isEmpty();
    };
    const bool local = walk(lldpOid::localSystemData, [&](const WalkedObject& o) { tables.addLocal(o.oid, o.raw, o.tag); });
    // Without any object from the local system data there is no LLDP-MIB to read, so the other
    // tables are not asked for. Addresses are walked only after a complete neighbour table, since
    // they are of use only with its rows.
    if (local && device.hasLldp && walk(lldpOid::remTable, [&](const WalkedObject& o) { tables.addRemote(o.oid, o.raw, o.tag); }))
        walk(lldpOid::remManAddrTable, [&](const WalkedObject& o) { tables.addRemoteAddress(o.oid); });
    // Also runs after a walk that ended early: complete rows are kept, and rows still lacking a
    // required column count as malformed.
    tables.finish();

    // Interface names of the ports with neighbours, unless LLDP names them already.
    std::vector<std::int32_t> named;
    // A port with several neighbours appears several times; sorting brings the repeats together
    // for std::unique, so each port is asked about once.
    for (const LldpNeighbour& n : device.neighbours)
        named.push_back(n.localPort);
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    // Returns an empty name both for no reply and for a reply without a usable name; `answered`
    // tells the two apart.
    const auto nameOf = [&](const char* column, std::int32_t port, bool& answered) {
        const std::string oid = std::string(column) + "." + std::to_string(port);
        const GetNextResult r = peer.snmp.get(peer.address, oid, peer.community, peer.version);
        answered = !r.nextOID.empty();
        // The reply must carry the very OID asked for, so a value of another object is not taken
        // as this port's name.
        if (r.isError() || r.isException() || r.tag != ValueTag::OctetString || r.nextOID != oid
            || r.value.empty() || r.value.size() > maxTextBytes)
            return QString();
        return lineText(r.value);
    };
    for (const std::int32_t number : named) {
        // Asks `peer` and not `limited`, so names are still read after a table was cut off at the
        // object limit.
        if (peer.stopped())
            break;
        // Creates the entry when the port's own row was missing or dropped; with the number set,
        // name() can at least give "port N".
        LldpPort& port = device.ports[number];
        port.number = number;
        if (port.id.subtype == PortIdSubtype::interfaceName)
            continue;
        bool answered = false;
        port.ifName = nameOf(lldpOid::ifName, number, answered);
        if (!answered)
            break; // a device that stopped answering is not asked port by port
        // ifDescr costs a second request, so it is asked for only when ifName gave nothing usable.
        if (port.ifName.isEmpty())
            port.ifDescr = nameOf(lldpOid::ifDescr, number, answered);
    }
    return device;
}
