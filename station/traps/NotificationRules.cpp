#include "traps/NotificationRules.h"

#include "storage/TDataModule1.h"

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
            const QString text = databaseErrorText(db.lastError());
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
        q.setForwardOnly(true);
        if (!q.prepare(statement))
            throw failure(databaseErrorText(q.lastError()));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            throw failure(databaseErrorText(q.lastError()));
        return q;
    }

    // The next row of a query; throws when reading fails part-way, so no list ends short unnoticed.
    static bool next(QSqlQuery& q)
    {
        if (q.next())
            return true;
        if (q.lastError().isValid())
            throw failure(databaseErrorText(q.lastError()));
        return false;
    }

    // Runs `write` in one transaction: all of it is kept, or nothing when any of it fails.
    template <class Write>
    void inTransaction(Write write) const
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (!db.transaction())
            throw failure(databaseErrorText(db.lastError()));
        try {
            write();
        } catch (...) {
            db.rollback();
            throw;
        }
        if (!db.commit()) {
            const QString text = databaseErrorText(db.lastError());
            db.rollback();
            throw failure(text);
        }
    }

private:
    QString name_;
};

// SQLite's primary result code SQLITE_CONSTRAINT, also under its extended codes.
bool isConstraintFailure(const QSqlError& error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok && (code & 0xff) == 19;
}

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

void rulesOfDevice(const QString& IPstring, const std::function<void(const TrapRule&)>& rule)
{
    if (!rulesFileExists())
        return;
    RulesConnection db;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM TrapNot WHERE IPstring = ?"), {IPstring});
    while (RulesConnection::next(q))
        rule(ruleFromRecord(q));
}

std::vector<TrapRule> allRules()
{
    std::vector<TrapRule> rules;
    if (!rulesFileExists())
        return rules;
    RulesConnection db;
    QSqlQuery q = db.run(QStringLiteral("SELECT * FROM TrapNot"), {});
    while (RulesConnection::next(q))
        rules.push_back(ruleFromRecord(q));
    return rules;
}

namespace {
std::atomic<int> generation {0};
} // namespace

int rulesGeneration()
{
    return generation.load();
}

void rulesChanged()
{
    ++generation;
}

void saveDeviceRules(const QString& IPstring, const std::vector<NotifiedTrap>& traps, const QString& fromMail,
                     const QString& toMail, const QString& mailServer)
{
    // Whatever happens, whoever keeps the rules reads them again.
    struct Changed {
        ~Changed() { rulesChanged(); }
    } changed;
    if (!rulesFileExists())
        createRulesFile();
    RulesConnection db;
    db.inTransaction([&] {
        db.run(QStringLiteral("DELETE FROM TrapNot WHERE IPstring = ?"), {IPstring});
        for (const NotifiedTrap& trap : traps) {
            QSqlQuery q = db.query();
            q.prepare(QStringLiteral("INSERT INTO TrapNot (IPstring, name, OID, fromMail, toMail, mailServer) "
                                     "VALUES (?, ?, ?, ?, ?, ?)"));
            for (const QString& v : {IPstring, trap.name, trap.OID, fromMail, toMail, mailServer})
                q.addBindValue(v);
            // A row that breaks a constraint (e.g. a duplicate key) is skipped and the others are still
            // written; any other failure ends the save, and the device keeps its old rules.
            if (!q.exec() && !isConstraintFailure(q.lastError()))
                throw failure(databaseErrorText(q.lastError()));
        }
    });
}

} // namespace NotificationRules
