#include "traps/NotificationRules.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>
#include <atomic>
#include <stdexcept>

namespace NotificationRules {
namespace {

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

// One open connection to the rules file for the length of one operation; closed and removed on
// every way out.
class RulesConnection {
public:
    RulesConnection()
    {
        static std::atomic<int> counter{0};
        name_ = QStringLiteral("vireo-trap-rules-%1").arg(++counter);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(rulesFilePath);
        if (!db.open()) {
            const QString text = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw failure(text);
        }
    }
    ~RulesConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    RulesConnection(const RulesConnection&) = delete;
    RulesConnection& operator=(const RulesConnection&) = delete;

    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(name_, false)); }

    // Prepares and runs one statement with its values bound in order; throws on failure.
    QSqlQuery run(const QString& statement, const QVariantList& values) const
    {
        QSqlQuery q = query();
        if (!q.prepare(statement))
            throw failure(q.lastError().text());
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            throw failure(q.lastError().text());
        return q;
    }

private:
    QString name_;
};

TrapRule ruleFromRecord(const QSqlQuery& q)
{
    const QSqlRecord r = q.record();
    auto text = [&](const char* column) { return r.value(QLatin1String(column)).toString(); };
    return {text("IPstring"), text("name"), text("OID"), text("fromMail"), text("toMail"), text("mailServer")};
}

// Creates the rules file with its empty table. The file is created exclusively, so an existing
// file is never taken over; a file left half-made by a failure is removed again.
void createRulesFile()
{
    QFile file(rulesFilePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw failure(QStringLiteral("Cannot create %1: %2").arg(rulesFilePath, file.errorString()));
    file.close();
    try {
        RulesConnection db;
        db.run(createTableStatement, {});
    } catch (...) {
        QFile::remove(rulesFilePath);
        throw;
    }
}

} // namespace

bool rulesFileExists()
{
    return QFile::exists(rulesFilePath);
}

std::vector<TrapRule> rulesOfDevice(const QString& IPstring)
{
    std::vector<TrapRule> rules;
    if (!rulesFileExists())
        return rules;
    RulesConnection db;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM TrapNot WHERE IPstring = ?"), {IPstring});
    while (q.next())
        rules.push_back(ruleFromRecord(q));
    return rules;
}

std::optional<TrapRule> findRule(const QString& IPstring, const QString& OID)
{
    if (!rulesFileExists())
        return std::nullopt;
    RulesConnection db;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM TrapNot WHERE IPstring = ? AND OID = ?"), {IPstring, OID});
    if (!q.next())
        return std::nullopt;
    return ruleFromRecord(q);
}

void saveDeviceRules(const QString& IPstring, const std::vector<NotifiedTrap>& traps, const QString& fromMail,
                     const QString& toMail, const QString& mailServer)
{
    if (!rulesFileExists())
        createRulesFile();
    RulesConnection db;
    db.run(QStringLiteral("DELETE FROM TrapNot WHERE IPstring = ?"), {IPstring});
    for (const NotifiedTrap& trap : traps) {
        try {
            db.run(QStringLiteral("INSERT INTO TrapNot (IPstring, name, OID, fromMail, toMail, mailServer) "
                                  "VALUES (?, ?, ?, ?, ?, ?)"),
                   {IPstring, trap.name, trap.OID, fromMail, toMail, mailServer});
        } catch (const std::runtime_error&) {
            // One failing row (e.g. a duplicate key) must not keep the others from being written.
        }
    }
}

} // namespace NotificationRules
