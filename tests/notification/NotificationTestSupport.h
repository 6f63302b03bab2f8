#pragma once

#include "support/qt/StationFixture.h"

#include <QString>
#include <QStringList>
#include <vector>

class TrapOptionsSheet;

// Rows of TrapNot as the tests write and read them, straight through SQLite.
struct RuleRow {
    QString IPstring, name, OID, fromMail, toMail, mailServer;
    bool operator==(const RuleRow&) const = default;
};
void PrintTo(const RuleRow& r, std::ostream* os);

// Writes a rules file with the given rows (creates DataBases/ and the table).
void writeRulesFile(const std::vector<RuleRow>& rows);
// All rows of TrapNot, optionally of one device, in the order SQLite returns them.
std::vector<RuleRow> readRules(const QString& IPstring = QString());
// The CREATE statement SQLite keeps for TrapNot (empty when there is none).
QString rulesTableSql();

// The station with a DataBases folder in its working directory and one Trap options sheet.
class TrapOptionsFixture : public StationFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    void prepareWorkingDirectory(const QString& dir) override;

    void setManagedDevice(const QString& ip);
    static QStringList names(const class QListWidget* list);
    // Selects the entry with this name in the list (by a mouse click on it).
    static void select(class QListWidget* list, const QString& name);
    // Double-clicks the entry and returns the information box's text (or nothing).
    QStringList descriptionsOnDoubleClick(class QListWidget* list);

    TrapOptionsSheet* sheet = nullptr;
};
