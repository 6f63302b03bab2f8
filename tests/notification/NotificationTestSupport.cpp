/*
 * Gives the notification tests direct access to the TrapNot table and drives the trap options
 * sheet through simulated mouse events. The free functions each open a short-lived SQLite
 * connection of their own, so they look at the file itself and not at the state of the widgets.
 * The fixture builds the sheet on top of the station and finds list entries by their text. Failed
 * database calls in the write and read helpers are reported as non-fatal test failures, so the
 * helper carries on.
 */
#include "NotificationTestSupport.h"

#include "core/StationWindows.h"
#include "manage/TmanageForm.h"
#include "traps/NotificationRules.h"
#include "traps/TrapOptionsSheet.h"

#include <QDir>
#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A connection of the test's own to the rules file, closed when it goes out of scope.
class TestDb {
public:
    // The connection name is fixed, so only one TestDb should exist at a time; adding a second
    // connection under the same name would replace the first.
    TestDb()
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(NotificationRules::rulesFilePath);
        EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
    }
    ~TestDb()
    {
        // The handle from database() is a temporary that is gone by the end of this statement.
        // removeDatabase() needs that, because it warns when a handle or query still uses the
        // connection.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(name, false)); }
    const QString name = QStringLiteral("notification-test");
};

} // namespace

void PrintTo(const RuleRow& r, std::ostream* os)
{
    *os << QStringList({r.IPstring, r.name, r.OID, r.fromMail, r.toMail, r.mailServer})
               .join(QStringLiteral(" | "))
               .toStdString();
}

void writeRulesFile(const std::vector<RuleRow>& rows)
{
    QDir().mkpath(QStringLiteral("DataBases"));
    TestDb db;
    {
        // The inner block destroys the query before db closes and removes the connection.
        QSqlQuery q = db.query();
        EXPECT_TRUE(q.exec(NotificationRules::createTableStatement)) << q.lastError().text().toStdString();
        for (const RuleRow& r : rows) {
            q.prepare(QStringLiteral("INSERT INTO TrapNot VALUES (?, ?, ?, ?, ?, ?)"));
            for (const QString& v : {r.IPstring, r.name, r.OID, r.fromMail, r.toMail, r.mailServer})
                q.addBindValue(v);
            EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        }
    }
}

std::vector<RuleRow> readRules(const QString& IPstring)
{
    std::vector<RuleRow> rows;
    TestDb db;
    {
        QSqlQuery q = db.query();
        // Null and empty differ here: the default null string reads the whole table, while a
        // non-null empty string looks for rows whose IPstring is empty.
        if (IPstring.isNull()) {
            EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM TrapNot")));
        } else {
            q.prepare(QStringLiteral("SELECT * FROM TrapNot WHERE IPstring = ?"));
            q.addBindValue(IPstring);
            EXPECT_TRUE(q.exec());
        }
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString()});
    }
    return rows;
}

QString rulesTableSql()
{
    TestDb db;
    QString sql;
    {
        QSqlQuery q = db.query();
        q.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'TrapNot'"));
        if (q.next())
            sql = q.value(0).toString();
    }
    return sql;
}

void TrapOptionsFixture::prepareWorkingDirectory(const QString& dir)
{
    QDir(dir).mkpath(QStringLiteral("DataBases"));
}

void TrapOptionsFixture::SetUp()
{
    // The base station must be up before the sheet is created, and TearDown() undoes the two in
    // reverse order.
    StationFixture::SetUp();
    sheet = new TrapOptionsSheet;
    sheet->resize(600, 400);
    // The mouse helpers click at item positions, which need a shown and laid out widget.
    sheet->show();
}

void TrapOptionsFixture::TearDown()
{
    delete sheet;
    sheet = nullptr;
    StationFixture::TearDown();
}

void TrapOptionsFixture::setManagedDevice(const QString& ip)
{
    manageForm->manageIP = ip;
}

QStringList TrapOptionsFixture::names(const QListWidget* list)
{
    QStringList result;
    for (int i = 0; i < list->count(); ++i)
        result << list->item(i)->text();
    return result;
}

void TrapOptionsFixture::select(QListWidget* list, const QString& name)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    // A missing or duplicate name stops this function, but a fatal assertion does not stop the
    // calling test.
    ASSERT_EQ(found.size(), 1) << name.toStdString();
    list->scrollToItem(found[0]);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
    ASSERT_TRUE(found[0]->isSelected());
}

QStringList TrapOptionsFixture::descriptionsOnDoubleClick(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        // Cleared for each entry, so the count below covers this entry's clicks alone.
        prompts.clear();
        QListWidgetItem* item = list->item(i);
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        // Exactly one box yields its text; any other number yields a marker such as "<0 boxes>",
        // which keeps the result aligned with the list rows.
        texts << (prompts.infos.size() == 1 ? prompts.infos[0] : QStringLiteral("<%1 boxes>").arg(prompts.infos.size()));
    }
    prompts.clear();
    return texts;
}
