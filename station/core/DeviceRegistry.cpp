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

QString DeviceRegistry::cell(int col, int row) const
{
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size()) || col < 0 || col >= columns)
        return {};
    return rows_[row - 1].cells[col];
}

void DeviceRegistry::setCell(int col, int row, const QString& text)
{
    {
        std::lock_guard lock(mutex_);
        if (row < 1 || row > static_cast<int>(rows_.size()) || col < 0 || col >= columns)
            return;
        rows_[row - 1].cells[col] = text;
    }
    if (view_.rowChanged)
        view_.rowChanged(row);
}

std::optional<aDevice> DeviceRegistry::recordAt(int row) const
{
    std::lock_guard lock(mutex_);
    if (row < 1 || row > static_cast<int>(rows_.size()))
        return std::nullopt;
    return *rows_[row - 1].record;
}

bool DeviceRegistry::hasRecord(int row) const
{
    std::lock_guard lock(mutex_);
    return row >= 1 && row <= static_cast<int>(rows_.size());
}

int DeviceRegistry::indexOf(const QString& IP) const
{
    const auto it = index_.constFind(IP);
    return it == index_.constEnd() ? -1 : static_cast<int>(*it) + 1;
}

void DeviceRegistry::reindexFrom(std::size_t first)
{
    for (std::size_t i = first; i < rows_.size(); ++i)
        index_.insert(rows_[i].record->IPstring, i);
}

int DeviceRegistry::deviceExists(const QString& IP) const
{
    std::lock_guard lock(mutex_);
    return indexOf(IP);
}

void DeviceRegistry::addDevice(const QString& IP, bool SNMP, bool ICMP, const QString& type, const QString& name,
                               const QString& community, const QString& status, const QString& vendor,
                               std::int32_t snmpVersion)
{
    int row = -1;
    bool added = false;
    {
        std::lock_guard lock(mutex_);
        row = indexOf(IP);
        if (row < 0) {
            auto rec = std::make_unique<aDevice>();
            rec->IPstring = IP;
            rec->SNMPprotocol = SNMP;
            rec->ICMPprotocol = ICMP;
            rec->typeString = type;
            rec->nameString = name;
            rec->communityStr = community;
            rec->vendorString = vendor;
            rec->snmpVersion = snmpVersion;
            Row r;
            r.cells = {IP, name, protocolText(SNMP, ICMP), type, vendor, status, snmpVersionText(SNMP, snmpVersion)};
            r.record = std::move(rec);
            index_.insert(IP, rows_.size());
            rows_.push_back(std::move(r));
            row = static_cast<int>(rows_.size());
            added = true;
        } else {
            Row& r = rows_[row - 1];
            aDevice& rec = *r.record;
            // An SNMP report, or one with neither flag, replaces what the probe learned.
            auto takeIdentity = [&] {
                rec.typeString = type;
                rec.nameString = name;
                rec.communityStr = community;
                rec.vendorString = vendor;
                rec.snmpVersion = snmpVersion;
                r.cells[1] = name;
                r.cells[3] = type;
                r.cells[4] = vendor;
            };
            if (SNMP) {
                rec.SNMPprotocol = true;
                takeIdentity();
            } else if (ICMP) {
                rec.ICMPprotocol = true;
            } else {
                rec.SNMPprotocol = false;
                rec.ICMPprotocol = false;
                takeIdentity();
            }
            r.cells[2] = protocolText(rec.SNMPprotocol, rec.ICMPprotocol);
            r.cells[5] = status;
            r.cells[6] = snmpVersionText(rec.SNMPprotocol, rec.snmpVersion);
        }
    }
    if (added && view_.rowCountChanged)
        view_.rowCountChanged(row + 2);
    if (view_.rowChanged)
        view_.rowChanged(row);
    if (added && view_.setStatus)
        view_.setStatus(QStringLiteral("New device added"));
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
        rows_[row - 1].cells[5] = status;
    }
    if (view_.rowChanged)
        view_.rowChanged(row);
}

bool DeviceRegistry::removeRow(int row)
{
    int rows = 0;
    QString address;
    {
        std::lock_guard lock(mutex_);
        if (row < 1 || row > static_cast<int>(rows_.size()))
            return false;
        address = rows_[row - 1].record->IPstring;
        index_.remove(address);
        rows_.erase(rows_.begin() + (row - 1));
        reindexFrom(static_cast<std::size_t>(row - 1));
        rows = static_cast<int>(rows_.size()) + 2;
    }
    generation_.advance(address);
    if (view_.rowCountChanged)
        view_.rowCountChanged(rows);
    for (int r = row; r < rows - 1; ++r)
        if (view_.rowChanged)
            view_.rowChanged(r);
    return true;
}

void DeviceRegistry::clear()
{
    {
        std::lock_guard lock(mutex_);
        rows_.clear();
        index_.clear();
    }
    generation_.advance();
    if (view_.rowCountChanged)
        view_.rowCountChanged(2);
}
