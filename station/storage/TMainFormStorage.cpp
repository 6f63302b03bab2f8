#include "core/Prompts.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "discovery/PollingThread.h"
#include "discovery/TscanIPrangeForm.h"
#include "storage/DeviceSecrets.h"
#include "storage/TDataModule1.h"
#include "traps/TrapGrid.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"

#include <QHash>
#include <QPair>
#include <QPushButton>
#include <QSqlRecord>

#include <utility>

// The main window's database operations: saving and loading the device list, saving the trap list.
// Statements run as written with every value bound as a parameter; each operation leaves the
// connection closed.

namespace {
// A new database file under the chosen name, with ".mdb" added unless the name ends with it
// already (in any case), open for writing; private when it will hold keys.
void createAndOpen(TDataModule1& db, const QString& fileName, bool privateFile = false)
{
    const QString extension = QStringLiteral(".mdb");
    const QString file = fileName.endsWith(extension, Qt::CaseInsensitive) ? fileName : fileName + extension;
    db.createDatabase(file, privateFile);
    db.open(file, false);
}
// The SNMP version of a device row: 1 (SNMPv2c) or 3 (SNMPv3) as stored; SNMPv1 for any other
// value and for lists saved before the column existed.
std::int32_t recordSnmpVersion(const QSqlRecord& record)
{
    const int index = record.indexOf(QStringLiteral("SNMPversion"));
    const qlonglong stored = index >= 0 ? record.value(index).toLongLong() : 0;
    return stored == 1 || stored == 3 ? std::int32_t(stored) : 0;
}
} // namespace

void TMainForm::saveButtonClick()
{
    if (const std::optional<QString> file = prompts().saveFile(SaveDialogFilter))
        saveDevices(*file);
}

void TMainForm::saveDevices(const QString& fileName)
{
    TDataModule1& db = *DataModule1;
    QStringList v3Devices;
    for (int row = 1;; ++row) {
        const std::optional<aDevice> d = registry_.recordAt(row);
        if (!d)
            break;
        if (d->snmpVersion == 3)
            v3Devices << d->IPstring;
    }
    try {
        TDataModule1::Session session(db);
        createAndOpen(db, fileName, !v3Devices.isEmpty());
        db.execute(QStringLiteral(
            "CREATE TABLE Devices (IPstring TEXT(50), communityStr TEXT(50), SNMPprotocol BIT, ICMPprotocol BIT, "
            "typeString TEXT(50), nameString TEXT(50), vendorString TEXT(50), SNMPversion INTEGER, "
            "PRIMARY KEY (IPstring) )"));
        for (int row = 1;; ++row) {
            const std::optional<aDevice> d = registry_.recordAt(row);
            if (!d)
                break;
            db.execute(QStringLiteral("INSERT INTO Devices (IPstring, communityStr, SNMPprotocol, ICMPprotocol, "
                                      "typeString, nameString, vendorString, SNMPversion) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {textParameter(d->IPstring), textParameter(d->communityStr), d->SNMPprotocol ? 1 : 0,
                        d->ICMPprotocol ? 1 : 0, textParameter(d->typeString), textParameter(d->nameString),
                        textParameter(d->vendorString), d->snmpVersion});
        }
        saveV3Users(db, v3Devices);
        db.commit();
        setStatus(QStringLiteral("Devices saved into DB"));
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
    }
}

void TMainForm::loadDevicesButtonClick()
{
    const std::optional<QString> file = prompts().openFile(DeviceOpenDialogFilter);
    if (!file)
        return;
    TDataModule1& db = *DataModule1;
    std::vector<DeviceRegistry::Report> reports;
    try {
        TDataModule1::Session session(db);
        db.open(*file, true);
        std::vector<ListedDevice> loaded;
        db.select(QStringLiteral("SELECT * FROM Devices"), [this, &reports, &loaded](const QSqlRecord& r) {
            const bool ICMP = recordBit(r, QStringLiteral("ICMPprotocol"));
            const bool SNMP = recordBit(r, QStringLiteral("SNMPprotocol"));
            const QString type = recordText(r, QStringLiteral("typeString"));
            const QString name = recordText(r, QStringLiteral("nameString"));
            const QString community = recordText(r, QStringLiteral("communityStr"));
            const QString vendor = recordText(r, QStringLiteral("vendorString"));
            const QString IP = recordText(r, QStringLiteral("IPstring"));
            const std::int32_t version = recordSnmpVersion(r);
            // A new generation of the device: what an earlier probe of it had on its way is dropped.
            registry().generation().advance(IP);
            reports.push_back({IP, SNMP, ICMP, type, name, community, QStringLiteral("down"), vendor, version});
            loaded.push_back({IP, community, version, registry().generation().stamp(IP)});
        });
        // Listed in one step, so the grid takes all the rows in one insertion.
        registry_.addDevices(std::exchange(reports, {}));
        QStringList problems;
        loadV3Users(db, problems);
        if (!problems.isEmpty())
            prompts().error(QStringLiteral("SNMPv3 users left out of the list:\n") + problems.join(QLatin1Char('\n')));
        // Probed by a job, many at once; an answer sets the row "up".
        scanIPrangeForm->polling().probeList(std::move(loaded));
        setStatus(QStringLiteral("Devices loaded from DB"));
    } catch (const std::exception& e) {
        // The devices read before the failure stay listed.
        registry_.addDevices(reports);
        prompts().error(QString::fromStdString(e.what()));
        setStatus(QStringLiteral("Error while loading from DB"));
    }
}

void TMainForm::trapSaveButtonClick()
{
    if (const std::optional<QString> file = prompts().saveFile(SaveDialogFilter))
        saveTraps(*file);
}

void TMainForm::saveTraps(const QString& fileName)
{
    TDataModule1& db = *DataModule1;
    try {
        TDataModule1::Session session(db);
        createAndOpen(db, fileName);
        db.execute(QStringLiteral(
            "CREATE TABLE Traps (host TEXT(20), port INTEGER, community TEXT(50), enterprise TEXT(100), "
            "genTrap TEXT(50), specTrap TEXT(50), version INTEGER, timeTicks INTEGER, arTime TEXT(50), "
            "PRIMARY KEY (host, arTime) )"));
        db.execute(QStringLiteral(
            "CREATE TABLE mibOIDValues (host TEXT(20), arTime TEXT(50), mibOID Text(100), mibValue TEXT(100) )"));
        // The key of a trap row is its host and time text: a host's second and later traps with a time
        // text already used in this file get " #2", " #3", ... after it, in both tables.
        QHash<QPair<QString, QString>, int> timesUsed;
        const TrapListModel& traps = trapGrid->traps();
        for (int row = 0; row < traps.trapCount(); ++row) {
            const std::optional<TrapObject> t = traps.trap(row);
            QString time = t->timeText;
            if (const int n = ++timesUsed[{t->host, time}]; n > 1)
                time += QStringLiteral(" #%1").arg(n);
            db.execute(QStringLiteral("INSERT INTO Traps (host, port, community, enterprise, genTrap, specTrap, "
                                      "version, timeTicks, arTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {textParameter(t->host), t->port, textParameter(t->community), textParameter(t->enterprise),
                        textParameter(t->genTrap), textParameter(t->specTrap), t->version, qint64(t->timeTicks),
                        textParameter(time)});
            for (qsizetype i = 0; i < t->mibOID.size(); ++i)
                db.execute(QStringLiteral("INSERT INTO mibOIDValues (host, arTime, mibOID, mibValue) VALUES (?, ?, ?, ?)"),
                           {textParameter(t->host), textParameter(time), textParameter(t->mibOID[i]),
                            textParameter(t->mibValue.value(i))});
        }
        db.commit();
        savedTraps_ = traps.trapCount();
        setStatus(QStringLiteral("Traps saved into DB"));
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
    }
}
