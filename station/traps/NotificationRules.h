#pragma once

#include <QString>
#include <functional>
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

// Hands each row of the device to `rule`, in the order the database returns them (nothing when the
// file is missing). A read failure part-way throws after the rows read before it.
void rulesOfDevice(const QString& IPstring, const std::function<void(const TrapRule&)>& rule);

// Every row, in the order the database returns them (nothing when the file is missing). Throws
// when reading fails, also part-way.
std::vector<TrapRule> allRules();

// Whoever keeps the rules in memory reads them again once this number has changed: after every
// write through saveDeviceRules, and after rulesChanged(), the call for anyone else who writes
// the rules file.
int rulesGeneration();
void rulesChanged();

// Replaces the device's rows by one row per trap, all with the same mail settings. Creates the
// file with its table when it is missing. One transaction: the device keeps its old rows when
// anything fails (the failure is thrown), except that a row breaking a constraint (a duplicate
// name) is skipped and the others are still written.
void saveDeviceRules(const QString& IPstring, const std::vector<NotifiedTrap>& traps, const QString& fromMail,
                     const QString& toMail, const QString& mailServer);

} // namespace NotificationRules
