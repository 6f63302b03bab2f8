/*
 * Keeps the device rows in a vector, with an index from address to position, both guarded by one
 * mutex. Reports go through addDevices, which applies a batch under the lock, notes the grid rows
 * added or changed, and calls the view only after unlocking, so that the view can read cells back
 * through the same lock. Removing a row or clearing the list also advances the generation, which
 * outdates earlier stamps, before the view is told.
 */
#include "core/DeviceRegistry.h"

QString protocolText(bool snmp, bool icmp)
{
    if (snmp && icmp)
        return QStringLiteral("SNMP & ICMP");
    if (snmp)
        return QStringLiteral("SNMP");
    if (icmp)
        return QStringLiteral("ICMP");
    return QStringLiteral("? ? ?");
}

QString snmpVersionText(bool snmp, std::int32_t version)
{
    if (!snmp)
        return {};
    if (version == 3)
        return QStringLiteral("v3");
    // Numbers other than 1 and 3 read as v1, not only 0.
    return version == 1 ? QStringLiteral("v2c") : QStringLiteral("v1");
}

DeviceRegistry::DeviceRegistry(View view)
    : view_(std::move(view))
{
}

int DeviceRegistry::rowCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size()) + 2;
}

int DeviceRegistry::deviceCount() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

QString DeviceRegistry::cellOf(const Row& row, int col)
{
    const aDevice& d = row.record;
    switch (col) {
    case 0:
        return d.IPstring;
    case 1:
        return d.nameString;
    case 2:
        return protocolText(d.SNMPprotocol, d.ICMPprotocol);
    case 3:
        return d.typeString;
    case 4:
        return d.vendorString;
    case 5:
        return row.status;
    case 6:
        return snmpVersionText(d.SNMPprotocol, d.snmpVersion);
    default:
        return {};
    }
}

QString DeviceRegistry::cell(int col, int row) const
{
    std::lock_guard lock(mutex_);
    // Checked under the lock, since the list may have shrunk after the caller learned its row
    // number.
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return {};
    return cellOf(rows_[row - 1], col);
}

std::optional<aDevice> DeviceRegistry::recordAt(int row) const
{
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return std::nullopt;
    return rows_[row - 1].record;
}

bool DeviceRegistry::hasRecord(int row) const
{
    std::lock_guard lock(mutex_);
    return row >= 1 && row <= static_cast<int>(rows_.size());
}

// The caller must hold the lock. The result is a grid row, one more than the position in rows_, or
// -1 for an unlisted address.
int DeviceRegistry::indexOf(const QString& IP) const
{
    const auto it = index_.constFind(IP);
    return it == index_.constEnd() ? -1 : static_cast<int>(*it) + 1;
}

// Corrects the index after an erase, with the lock held. Removing grid row 2 of 4 erases position
// 1, so the devices at positions 2 and 3 are now at 1 and 2 and their entries are overwritten;
// entries before first are still right.
void DeviceRegistry::reindexFrom(std::size_t first)
{
    for (std::size_t i = first; i < rows_.size(); ++i)
        index_.insert(rows_[i].record.IPstring, i);
}

int DeviceRegistry::deviceExists(const QString& IP) const
{
    std::lock_guard lock(mutex_);
    return indexOf(IP);
}

// The caller must hold the lock. A new address is stored whole, whatever its status, while a
// listed one is merged according to the report's flags. Either way row receives the device's grid
// row.
bool DeviceRegistry::apply(const Report& report, int& row)
{
    row = indexOf(report.IP);
    if (row < 0) {
        Row r;
        r.record.IPstring = report.IP;
        r.record.SNMPprotocol = report.SNMP;
        r.record.ICMPprotocol = report.ICMP;
        r.record.typeString = report.type;
        r.record.nameString = report.name;
        r.record.communityStr = report.community;
        r.record.vendorString = report.vendor;
        r.record.snmpVersion = report.snmpVersion;
        r.status = report.status;
        // Before the push the size is the new row's position; after it, the size is its grid row.
        index_.insert(report.IP, rows_.size());
        rows_.push_back(std::move(r));
        row = static_cast<int>(rows_.size());
        return true;
    }
    Row& r = rows_[row - 1];
    aDevice& rec = r.record;
    // An SNMP report, or one with neither flag, replaces what the probe learned.
    auto takeIdentity = [&] {
        rec.typeString = report.type;
        rec.nameString = report.name;
        rec.communityStr = report.community;
        rec.vendorString = report.vendor;
        rec.snmpVersion = report.snmpVersion;
    };
    // Tested before the flags, because a report with this status that also has the SNMP flag would
    // otherwise overwrite the stored name, type and community.
    if (report.status == authFailedStatus()) {
        // The agent refused the station's SNMPv3 security: only the status changes.
    } else if (report.SNMP) {
        rec.SNMPprotocol = true;
        takeIdentity();
    } else if (report.ICMP) {
        // An echo answer adds its flag and keeps what SNMP learned, so a device that answered both
        // ways shows "SNMP & ICMP".
        rec.ICMPprotocol = true;
    } else {
        rec.SNMPprotocol = false;
        rec.ICMPprotocol = false;
        takeIdentity();
    }
    r.status = report.status;
    return false;
}

void DeviceRegistry::addDevice(const QString& IP, bool SNMP, bool ICMP, const QString& type, const QString& name,
                               const QString& community, const QString& status, const QString& vendor,
                               std::int32_t snmpVersion)
{
    addDevices({Report {IP, SNMP, ICMP, type, name, community, status, vendor, snmpVersion}});
}

void DeviceRegistry::addDevices(const std::vector<Report>& reports)
{
    if (reports.empty())
        return;
    int firstAdded = 0;
    int lastAdded = 0;
    std::vector<int> changed; // rows listed before the batch
    {
        std::lock_guard lock(mutex_);
        // With 5 devices listed, firstAdded is 6 and lastAdded 5, an empty range. Two new devices
        // move lastAdded to 7, and rows 6 to 7 are reported in one call.
        firstAdded = static_cast<int>(rows_.size()) + 1;
        lastAdded = firstAdded - 1;
        for (const Report& report : reports) {
            int row = 0;
            // A second report for a device added earlier in this batch is not noted as a change,
            // because the insertion already shows the row's final contents.
            if (apply(report, row))
                lastAdded = row;
            else if (row < firstAdded)
                changed.push_back(row);
        }
    }
    const bool added = lastAdded >= firstAdded;
    if (added && view_.rowsAdded)
        view_.rowsAdded(firstAdded, lastAdded);
    // These rows lie before the added ones, so their numbers still hold after the insertion.
    if (view_.rowChanged)
        for (const int row : changed)
            view_.rowChanged(row);
    if (added && view_.setStatus)
        view_.setStatus(QStringLiteral("New device added"));
    // Any batch that is not empty gets here, even one that only changed listed devices.
    if (view_.enableSave)
        view_.enableSave();
}

void DeviceRegistry::setStatusOf(const QString& IP, const QString& status)
{
    int row = -1;
    {
        std::lock_guard lock(mutex_);
        row = indexOf(IP);
        if (row < 0)
            return;
        rows_[row - 1].status = status;
    }
    if (view_.rowChanged)
        view_.rowChanged(row);
}

bool DeviceRegistry::removeRow(int row)
{
    QString address;
    {
        std::lock_guard lock(mutex_);
        if (row < 1 || row > static_cast<int>(rows_.size()))
            return false;
        // Copied before the erase destroys the record, because the index and the generation both
        // still need the address.
        address = rows_[row - 1].record.IPstring;
        index_.remove(address);
        rows_.erase(rows_.begin() + (row - 1));
        reindexFrom(static_cast<std::size_t>(row - 1));
    }
    // Outdates only the stamps taken for this address; work on other devices goes on reporting.
    generation_.advance(address);
    if (view_.rowRemoved)
        view_.rowRemoved(row);
    return true;
}

void DeviceRegistry::clear()
{
    {
        std::lock_guard lock(mutex_);
        // Swapped out, so the memory goes too, not only the contents.
        std::vector<Row>().swap(rows_);
        index_ = {};
    }
    // Without an address this outdates every stamp taken so far, keyed or not.
    generation_.advance();
    if (view_.cleared)
        view_.cleared();
}
