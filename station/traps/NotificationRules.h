#pragma once

#include <QString>
#include <optional>
#include <vector>

// The notification rules: table TrapNot of DataBases/trapNotification.mdb (relative to the
// working directory). One row per device and notified trap; every row of a device repeats the
// same mail settings. Each operation opens the file, runs its statements with bound parameters
// and closes it again. Failures throw std::runtime_error with the database's text.
namespace NotificationRules {

inline const QString rulesFilePath = QStringLiteral("DataBases/trapNotification.mdb");

inline const QString createTableStatement = QStringLiteral(
    "CREATE TABLE TrapNot (IPstring TEXT(50), name TEXT(50), OID Text(50), fromMail TEXT(50), toMail TEXT(50), "
    "mailServer TEXT(50), PRIMARY KEY (IPstring, name) )");

struct TrapRule {
    QString IPstring;
    QString name;
    QString OID;
    QString fromMail;
    QString toMail;
    QString mailServer;
};

// A trap entry to be written for a device.
struct NotifiedTrap {
    QString name;
    QString OID;
};

bool rulesFileExists();

// The device's rows in the order the database returns them (nothing when the file is missing).
std::vector<TrapRule> rulesOfDevice(const QString& IPstring);

// The first row of the device whose OID equals the key (nothing when the file is missing).
std::optional<TrapRule> findRule(const QString& IPstring, const QString& OID);

// Replaces the device's rows by one row per trap, all with the same mail settings. Creates the
// file with its table when it is missing. Throws when the file cannot be created or opened or the
// old rows cannot be deleted (nothing has been written then); a row that cannot be inserted is
// skipped and the others are still written.
void saveDeviceRules(const QString& IPstring, const std::vector<NotifiedTrap>& traps, const QString& fromMail,
                     const QString& toMail, const QString& mailServer);

} // namespace NotificationRules
