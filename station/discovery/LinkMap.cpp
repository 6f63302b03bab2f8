/*
 * Reads LLDP data from the listed SNMP devices and joins it into one map of nodes and links.
 * startLinkRead runs a job that shares the devices among threads, each result going to its own
 * slot; once the threads are joined, buildLinkMap hands the results to MapBuilder. The builder
 * indexes the listed devices by address, chassis and name before it turns neighbour rows into
 * links, so a neighbour can match a device whose own read comes later. Links refer to nodes by
 * index. The finished map reaches the caller through a posted callback, and summary and linksCsv
 * give it as text.
 */
#include "discovery/LinkMap.h"

#include "core/DeviceRegistry.h"
#include "core/TextBytes.h"
#include "manage/MibWalk.h"
#include "manage/SnmpAccess.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Devices read at once: enough that silent devices do not hold the read long, few enough that an
// agent sees one request at a time from the station.
constexpr int readThreads = 16;

QString nameText(const std::string& bytes)
{
    // simplified() trims the text and folds runs of white space into one space, so a name padded
    // by an agent still compares equal.
    return valueText(bytes).simplified();
}

bool saysNothing(const QString& name)
{
    return name.isEmpty() || name == QLatin1String("unknown");
}

void addUnique(QStringList& list, const QString& text)
{
    if (!text.isEmpty() && !list.contains(text))
        list.append(text);
}

// Builds the map: nodes, the tables that match neighbours to listed devices, and the links.
class MapBuilder {
public:
    // Keeps a reference to `listed` and pointers into `reads`, so both must outlive the builder.
    // The steps build on each other: the address table filters and sorts the reads, and
    // indexListed needs both.
    MapBuilder(const std::vector<MapDevice>& listed, const std::vector<DeviceLldp>& reads)
        : listed_(listed)
    {
        for (int i = 0; i < int(listed.size()); ++i)
            if (!listedByAddress_.contains(listed[i].address))
                listedByAddress_.insert(listed[i].address, i);
        // Reads of unlisted addresses must be dropped here: later lookups use
        // listedByAddress_.value(), which gives 0 for a missing key and would credit them to the
        // first listed device.
        for (const DeviceLldp& read : reads)
            if (listedByAddress_.contains(read.address))
                reads_.push_back(&read);
        // In list order, so the map does not depend on which read ended first.
        std::sort(reads_.begin(), reads_.end(), [this](const DeviceLldp* a, const DeviceLldp* b) {
            return listedByAddress_.value(a->address) < listedByAddress_.value(b->address);
        });
        for (const DeviceLldp* read : reads_)
            readOf_.insert(read->address, read);
        indexListed();
    }

    LinkMap build()
    {
        // SNMP devices get their nodes first, so they appear even without a link. A listed device
        // without SNMP gets one only when it has a read or a neighbour row matches it.
        for (int i = 0; i < int(listed_.size()); ++i)
            if (listed_[i].snmp)
                listedNode(i);
        for (const DeviceLldp* read : reads_) {
            ++map_.devicesAsked;
            if (!read->failure.isEmpty()) {
                ++map_.devicesFailed;
                map_.failures.append(read->address + QStringLiteral(": ") + read->failure);
            } else if (read->hasLldp) {
                ++map_.devicesRead;
            } else {
                ++map_.devicesWithoutLldp;
            }
            map_.malformedRows += read->malformed;
            const int local = listedNode(listedByAddress_.value(read->address));
            for (const LldpNeighbour& n : read->neighbours)
                addLink(*read, local, n);
        }
        // Moves the map out, so a builder can build only once.
        return std::move(map_);
    }

private:
    void indexListed()
    {
        const auto addName = [this](const QString& name, int listedIndex) {
            if (saysNothing(name))
                return;
            // Names match regardless of case. A device may be entered under both its list name and
            // its sysName; entering the same name again for the same device changes nothing, and a
            // third device of a shared name leaves the -1 in place.
            const QString key = name.toCaseFolded();
            const auto it = byName_.constFind(key);
            if (it == byName_.constEnd())
                byName_.insert(key, listedIndex);
            else if (*it != listedIndex)
                byName_.insert(key, -1); // two devices of that name: the name matches neither
        };
        // All listed addresses go in before any management address, so an address that one device
        // reports about itself cannot take over another device's listed one.
        for (int i = 0; i < int(listed_.size()); ++i) {
            byAddress_.insert(listed_[i].address, i);
            addName(listed_[i].name, i);
        }
        for (const DeviceLldp* read : reads_) {
            const int i = listedByAddress_.value(read->address);
            for (const ManagementAddress& a : read->addresses)
                if (const auto text = managementAddressText(a); text && !byAddress_.contains(*text))
                    byAddress_.insert(*text, i);
            // The first device in list order keeps a chassis ID or management address that several
            // report, unlike a shared name, which is made to match none.
            if (read->chassis.valid() && !byChassis_.contains(read->chassis.key()))
                byChassis_.insert(read->chassis.key(), i);
            addName(nameText(read->sysName), i);
            QHash<QString, QString>& names = portNames_[read->address];
            for (const auto& [number, port] : read->ports)
                if (port.id.valid())
                    names.insert(port.id.key(), port.name());
        }
    }

    // The listed device a neighbour is, or -1.
    int match(const LldpNeighbour& n) const
    {
        // The tests run from addresses over the chassis ID to the name, and the first hit wins.
        // The name comes last because it is only usable when a single listed device bears it.
        for (const ManagementAddress& a : n.addresses)
            if (const auto text = managementAddressText(a); text && byAddress_.contains(*text))
                return byAddress_.value(*text);
        if (n.chassis.subtype == ChassisIdSubtype::networkAddress)
            if (const auto text = lldpIdText(LldpId::Kind::Chassis, n.chassis); text && byAddress_.contains(*text))
                return byAddress_.value(*text);
        if (const auto it = byChassis_.constFind(n.chassis.key()); it != byChassis_.constEnd())
            return *it;
        const QString name = nameText(n.sysName);
        if (!saysNothing(name))
            return byName_.value(name.toCaseFolded(), -1);
        return -1;
    }

    int listedNode(int listedIndex)
    {
        const MapDevice& d = listed_[std::size_t(listedIndex)];
        // Nodes are keyed by address, so the first pass of build() and every later link to the
        // device get the same node.
        if (const auto it = nodeOf_.constFind(d.address); it != nodeOf_.constEnd())
            return *it;
        MapNode node;
        node.key = d.address;
        node.managed = true;
        node.address = d.address;
        node.status = d.status;
        node.snmpVersion = d.version;
        node.snmp = d.snmp;
        node.name = d.name;
        // A device that was not read gives a null pointer here and keeps only its list data. The
        // name falls back from the list to sysName and then to the address.
        if (const DeviceLldp* read = readOf_.value(d.address)) {
            if (saysNothing(node.name))
                node.name = nameText(read->sysName);
            if (read->chassis.valid())
                node.chassis = lldpIdText(LldpId::Kind::Chassis, read->chassis).value_or(QString());
            for (const ManagementAddress& a : read->addresses)
                addUnique(node.managementAddresses, managementAddressText(a).value_or(QString()));
            node.readFailure = read->failure;
        }
        if (saysNothing(node.name))
            node.name = d.address;
        return addNode(std::move(node));
    }

    int neighbourNode(const LldpNeighbour& n)
    {
        // The prefix keeps chassis keys apart from the plain addresses that key listed nodes.
        // Several devices that see the same chassis share one node.
        const QString key = QStringLiteral("lldp:") + n.chassis.key();
        int index = nodeOf_.value(key, -1);
        if (index < 0) {
            MapNode node;
            node.key = key;
            node.chassis = lldpIdText(LldpId::Kind::Chassis, n.chassis).value_or(QString());
            index = addNode(std::move(node));
        }
        // What each device that sees the neighbour says of it, the first word kept.
        MapNode& node = map_.nodes[std::size_t(index)];
        if (node.name.isEmpty())
            node.name = nameText(n.sysName);
        if (node.description.isEmpty())
            node.description = nameText(n.sysDescription);
        for (const ManagementAddress& a : n.addresses) {
            const QString text = managementAddressText(a).value_or(QString());
            addUnique(node.managementAddresses, text);
            // The first IPv4 management address becomes the node's address; other kinds are kept
            // in the list only.
            if (node.address.isEmpty() && a.isIpv4())
                node.address = text;
        }
        return index;
    }

    int addNode(MapNode&& node)
    {
        const int index = int(map_.nodes.size());
        // The key is stored before the node is moved from. Nodes are never removed, so an index
        // stays valid while the map grows.
        nodeOf_.insert(node.key, index);
        map_.nodes.push_back(std::move(node));
        return index;
    }

    void addLink(const DeviceLldp& read, int local, const LldpNeighbour& n)
    {
        const int matched = match(n);
        const int remote = matched >= 0 ? listedNode(matched) : neighbourNode(n);
        // These references are taken only after both nodes exist, because adding a node can
        // reallocate the vector and leave earlier references dangling.
        const MapNode& localNode = map_.nodes[std::size_t(local)];
        const MapNode& remoteNode = map_.nodes[std::size_t(remote)];

        const auto port = read.ports.find(n.localPort);
        const bool knownPort = port != read.ports.end();
        // Without a known port ID the local port number stands in. Such a key does not equal the
        // port ID that the other end reports, so the two views of that cable then stay separate
        // links.
        const QString localPortKey = knownPort && port->second.id.valid() ? port->second.id.key()
                                                                          : QStringLiteral("#%1").arg(n.localPort);
        const QString localPort = knownPort ? port->second.name() : QStringLiteral("port %1").arg(n.localPort);
        const QString remotePortKey = n.port.key();
        // A listed device's own port names (ifName) name its end, whoever sees it.
        const QString remotePort = portNames_.value(remoteNode.key).value(remotePortKey, n.portName());

        // Sorting the two ends makes the key independent of who reports. If device A sees B's port
        // p7 from its port p1, and B sees p1 from p7, both give the same key; the second report
        // only adds its address to learnedFrom.
        const QString a = localNode.key + QLatin1Char('|') + localPortKey;
        const QString b = remoteNode.key + QLatin1Char('|') + remotePortKey;
        const QString key = a < b ? a + QLatin1Char('/') + b : b + QLatin1Char('/') + a;
        if (const auto it = linkOf_.constFind(key); it != linkOf_.constEnd()) {
            addUnique(map_.links[std::size_t(*it)].learnedFrom, read.address);
            return;
        }
        linkOf_.insert(key, int(map_.links.size()));
        map_.links.push_back({local, remote, localPort, remotePort, {read.address}});
    }

    // Owned by the caller of the builder.
    const std::vector<MapDevice>& listed_;
    std::vector<const DeviceLldp*> reads_;
    QHash<QString, int> listedByAddress_;
    QHash<QString, const DeviceLldp*> readOf_;
    // Listed and management addresses, each to an index in listed_.
    QHash<QString, int> byAddress_;
    QHash<QString, int> byChassis_;
    // Case-folded name to an index in listed_, or -1 when several devices share the name.
    QHash<QString, int> byName_;
    QHash<QString, QHash<QString, QString>> portNames_; // node key -> port ID key -> name
    // Node key to its index in map_.nodes: the address for a listed device, the prefixed chassis
    // key for others.
    QHash<QString, int> nodeOf_;
    QHash<QString, int> linkOf_;
    LinkMap map_;
};

} // namespace

std::vector<MapDevice> listedDevices(const DeviceRegistry& registry)
{
    std::vector<MapDevice> devices;
    const int rows = registry.rowCount();
    // The first and last rows are skipped: 5 rows give rows 1 to 3. The max() keeps a table of
    // fewer than 2 rows from turning into a huge unsigned size.
    devices.reserve(std::size_t(std::max(0, rows - 2)));
    for (int row = 1; row < rows - 1; ++row) {
        const std::optional<aDevice> d = registry.recordAt(row);
        if (!d)
            continue;
        devices.push_back({d->IPstring, d->nameString, d->communityStr, d->snmpVersion, d->SNMPprotocol,
                           d->ICMPprotocol, registry.cell(5, row)});
    }
    return devices;
}

NodeState nodeStateOf(const QString& status)
{
    // Surrounding blanks and case are ignored. Only "not responding" may stand inside a longer
    // text; the other states must be the whole text, and anything else, including an empty status,
    // is Unknown.
    const QString s = status.trimmed().toLower();
    if (s == QLatin1String("up"))
        return NodeState::Up;
    if (s == QLatin1String("down"))
        return NodeState::Down;
    if (s == QLatin1String("auth failed"))
        return NodeState::AuthFailed;
    if (s.contains(QLatin1String("not responding")))
        return NodeState::NotResponding;
    return NodeState::Unknown;
}

QString MapNode::title() const
{
    if (!managed)
        return (name.isEmpty() ? chassis : name) + QStringLiteral(" (not managed)");
    // listedNode uses the address as the name when nothing better is known, so this keeps it from
    // showing twice.
    if (name.isEmpty() || name == address)
        return address;
    return name + QStringLiteral(" (") + address + QLatin1Char(')');
}

int LinkMap::indexOf(const QString& key) const
{
    for (int i = 0; i < int(nodes.size()); ++i)
        if (nodes[std::size_t(i)].key == key)
            return i;
    return -1;
}

QString LinkMap::summary() const
{
    QString text = QStringLiteral("%1 links among %2 nodes, read from %3 of %4 devices")
                       .arg(links.size())
                       .arg(nodes.size())
                       .arg(devicesRead)
                       .arg(devicesAsked);
    if (devicesWithoutLldp > 0)
        text += QStringLiteral("; %1 without LLDP").arg(devicesWithoutLldp);
    if (devicesFailed > 0)
        text += QStringLiteral("; %1 not read (%2)").arg(devicesFailed).arg(failures.value(0));
    if (malformedRows > 0)
        text += QStringLiteral("; %1 malformed rows left out").arg(malformedRows);
    return text;
}

LinkMap buildLinkMap(const std::vector<MapDevice>& listed, const std::vector<DeviceLldp>& reads)
{
    return MapBuilder(listed, reads).build();
}

QString linksCsv(const LinkMap& map)
{
    QString text = QStringLiteral("\"Local device\",\"Local port\",\"Remote device\",\"Remote port\",\"Learned from\"\r\n");
    for (const MapLink& link : map.links) {
        // The link's node indexes are only valid in the map that holds the link. A map without
        // links gives just the heading line.
        const QStringList fields {map.nodes[std::size_t(link.local)].title(), link.localPort,
                                  map.nodes[std::size_t(link.remote)].title(), link.remotePort,
                                  link.learnedFrom.join(QStringLiteral(", "))};
        QStringList quoted;
        for (const QString& f : fields)
            quoted.append(csvField(f, true));
        text += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text;
}

JobRef startLinkRead(Jobs& jobs, std::vector<MapDevice> devices, std::function<void(int, int)> progress,
                     std::function<void(LinkMap&&)> done, std::function<void(bool)> ended, Stamp stamp)
{
    return startLinkRead(jobs, stationSnmp(), std::move(devices), std::move(progress), std::move(done),
                         std::move(ended), std::move(stamp));
}

// `snmp` is captured by reference and must outlive the job. `progress` may be empty, but `done` is
// called without a check.
JobRef startLinkRead(Jobs& jobs, SnmpAccess& snmp, std::vector<MapDevice> devices,
                     std::function<void(int, int)> progress, std::function<void(LinkMap&&)> done,
                     std::function<void(bool)> ended, Stamp stamp)
{
    auto work = [&snmp, devices = std::move(devices), progress = std::move(progress),
                 done = std::move(done)](Job& job) {
        std::vector<const MapDevice*> asked;
        // These pointers stay valid because the captured list does not change during the job.
        // Devices without SNMP are not read but still go to buildLinkMap, where neighbours can
        // match them.
        for (const MapDevice& d : devices)
            if (d.snmp)
                asked.push_back(&d);
        const int total = int(asked.size());
        // Sized before the threads start and never resized, so each thread can write its own slot
        // without a lock.
        std::vector<DeviceLldp> reads(asked.size());
        std::atomic<int> next {0};
        std::atomic<int> finished {0};
        std::mutex progressMutex;
        auto lastProgress = std::chrono::steady_clock::now();
        const auto readSome = [&] {
            CancelScope scope(job.token());
            // The atomic counter gives each index to one thread, so a slow device holds up only
            // the thread reading it. Cancelling is checked before each device and, through the
            // peer's callback, can be asked during a walk.
            for (int k = next++; k < total && !job.cancelled(); k = next++) {
                const MapDevice& d = *asked[std::size_t(k)];
                const WalkPeer peer {snmp, d.address.toStdString(), d.community.toStdString(),
                                     [&job] { return job.cancelled(); }, d.version};
                reads[std::size_t(k)] = readDeviceLldp(peer);
                const int count = ++finished;
                std::lock_guard lock(progressMutex);
                const auto now = std::chrono::steady_clock::now();
                // Progress is posted at most every 200 ms, except that the last device is always
                // reported. The lock guards lastProgress, and the posted function carries its own
                // copy of `progress`.
                if (progress && (count == total || now - lastProgress >= std::chrono::milliseconds(200))) {
                    lastProgress = now;
                    job.post([progress, count, total] { progress(count, total); });
                }
            }
        };
        std::vector<std::thread> helpers;
        // Starts at 1 because the job's own thread reads too: 5 devices give 4 helpers, 40 give
        // 15.
        for (int t = 1; t < std::min(readThreads, total); ++t) {
            // The exception must not leave this block, since destroying the helpers already
            // started without joining them would terminate the program.
            try {
                helpers.emplace_back(readSome);
            } catch (const std::system_error&) {
                break; // fewer threads read the same devices
            }
        }
        readSome();
        // The helpers use this function's locals by reference, so they are joined before any
        // return, the cancelled one included, and before `reads` is used.
        for (std::thread& t : helpers)
            t.join();
        if (job.cancelled())
            return;
        // The map is built here on the job's thread, so the posted call only hands it over. The
        // lambda is mutable so that it can move its map into `done`.
        job.post([done, map = buildLinkMap(devices, reads)]() mutable { done(std::move(map)); });
    };
    return jobs.start(std::move(work), std::move(ended), std::move(stamp));
}
