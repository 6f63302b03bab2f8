#pragma once

#include "core/Job.h"
#include "core/aDevice.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The station's list of known devices in grid form: row 0 the headings, rows 1..n-2 one device
// each (the row owns its record), row n-1 always empty. A row is its record and its status text;
// the cells are computed from them when shown. Changes run on the GUI thread; worker threads may
// read rows at any time, which the lock makes safe.
//
// The list has a generation: clearing it starts a new one, removing a device a new one of that
// device's address. Work that probes listed or found devices stamps its reports with the
// generation at the probe's start, so a device cleared or removed during its probe never comes
// back from it.
class DeviceRegistry {
public:
    static constexpr int columns = 7;
    // Called on the GUI thread after each change, outside the lock (grid row numbers).
    struct View {
        std::function<void(int first, int last)> rowsAdded; // appended before the empty last row
        std::function<void(int row)> rowChanged;             // cells of that row changed
        std::function<void(int row)> rowRemoved;             // the rows below moved up by one
        std::function<void()> cleared;
        std::function<void(const QString&)> setStatus;
        std::function<void()> enableSave;
    };
    // One device report, in the order of addDevice's arguments.
    struct Report {
        QString IP;
        bool SNMP = false;
        bool ICMP = false;
        QString type;
        QString name;
        QString community;
        QString status;
        QString vendor;
        // The SNMP version the device answered in (0 SNMPv1, 1 SNMPv2c, 3 SNMPv3); 0 for an echo report.
        std::int32_t snmpVersion = 0;
        // An SNMPv3 device whose engine ID is no longer the one its keys were made for.
        bool v3EngineChanged = false;
    };

    explicit DeviceRegistry(View view);

    // Grid rows: headings + devices + the empty last row.
    int rowCount() const;
    int deviceCount() const;
    QString cell(int col, int row) const;
    // A copy of the row's record, or nothing for the heading row, the empty row or past the end.
    std::optional<aDevice> recordAt(int row) const;
    bool hasRecord(int row) const;

    int deviceExists(const QString& IP) const;
    // An SNMP report, or one with neither protocol, also sets the SNMP version (0 SNMPv1, 1 SNMPv2c,
    // 3 SNMPv3); an echo report keeps it. A report "auth failed" of a listed device sets only its status.
    void addDevice(const QString& IP, bool SNMP, bool ICMP, const QString& type, const QString& name,
                   const QString& community, const QString& status, const QString& vendor,
                   std::int32_t snmpVersion = 0);
    // The reports one after the other as addDevice takes them, with the new rows shown in one step.
    void addDevices(const std::vector<Report>& reports);
    // Sets the status cell of the device with that address, if it is listed.
    void setStatusOf(const QString& IP, const QString& status);
    // Removes a device row; false when the row carries no record.
    bool removeRow(int row);
    void clear();

    const Generation& generation() const { return generation_; }
    Generation& generation() { return generation_; }

private:
    struct Row {
        aDevice record;
        QString status;
    };
    static QString cellOf(const Row& row, int col);
    int indexOf(const QString& IP) const;
    void reindexFrom(std::size_t first);
    // Applies one report under the lock; true when it added a row.
    bool apply(const Report& report, int& row);

    View view_;
    Generation generation_;
    mutable std::mutex mutex_;
    std::vector<Row> rows_;             // device rows; grid row r is rows_[r - 1]
    QHash<QString, std::size_t> index_; // address -> position in rows_
};
