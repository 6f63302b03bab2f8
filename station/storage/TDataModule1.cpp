/*
 * Wraps one named SQLite connection that is reused for one operation after another. Opening closes
 * what was open before and, for writing, starts a transaction; statements then run inside it until
 * a commit, or until closing commits what is left. The inTransaction_ flag carries that state
 * between open, commit and close. Failures surface as DatabaseError, except in close, which also
 * runs from destructors and reports nothing.
 */
#include "storage/TDataModule1.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <atomic>

QString databaseErrorText(const QSqlError& error)
{
    // The driver says what failed, the database why: kept apart instead of run together.
    const QString driver = error.driverText().trimmed();
    // Trimmed first, so a text of blanks counts as missing below.
    const QString database = error.databaseText().trimmed();
    if (driver.isEmpty())
        return database.isEmpty() ? QStringLiteral("Unknown database error") : database;
    if (database.isEmpty() || database == driver)
        return driver;
    return driver + QStringLiteral(": ") + database;
}

TDataModule1::TDataModule1(QObject* parent)
    : QObject(parent)
{
    // Qt replaces a connection when its name is added again, so each object takes a new number:
    // the first gets 1, the next 2.
    static std::atomic<int> instances {0};
    connectionName_ = QStringLiteral("vireo-station-db-%1").arg(++instances);
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
}

TDataModule1::~TDataModule1()
{
    // Must come before the removal: Qt wants no open use of a connection being removed, and
    // close() has released its own handle by the time it returns.
    close();
    QSqlDatabase::removeDatabase(connectionName_);
}

void TDataModule1::createDatabase(const QString& fileName)
{
    // SQLite would silently open an existing file: the new file is created exclusively first.
    QFile file(fileName);
    // Gives the common case a clear message; NewOnly below still refuses a file that appears after
    // this check. The empty file left behind is a valid empty database to SQLite.
    if (file.exists())
        throw DatabaseError(QStringLiteral("Database '%1' already exists.").arg(fileName).toStdString());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw DatabaseError(QStringLiteral("Cannot create database '%1': %2").arg(fileName, file.errorString()).toStdString());
    file.close();
}

void TDataModule1::open(const QString& fileName, bool readOnly)
{
    close();
    // With false, Qt hands out the connection without opening it, so the file name and options can
    // be set first.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    db.setDatabaseName(fileName);
    // Options stay with the connection, so a write after a read-only load must reset them to
    // empty.
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY") : QString());
    if (!db.open())
        throw DatabaseError(databaseErrorText(db.lastError()).toStdString());
    // One transaction per writing operation: one disk sync instead of one per row. The operation
    // commits it when done; after a failure, closing commits the rows written so far.
    if (!readOnly && !db.transaction())
        throw DatabaseError(databaseErrorText(db.lastError()).toStdString());
    inTransaction_ = !readOnly;
}

void TDataModule1::commit()
{
    if (!inTransaction_)
        return;
    // Cleared before the attempt, so that after a failed commit close() does not try again and the
    // unfinished transaction is discarded with the connection.
    inTransaction_ = false;
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.commit())
        throw DatabaseError(databaseErrorText(db.lastError()).toStdString());
}

void TDataModule1::execute(const QString& sql, const QVariantList& parameters)
{
    runStatement(QSqlDatabase::database(connectionName_, false), sql, parameters);
}

QSqlQuery runStatement(const QSqlDatabase& db, const QString& sql, const QVariantList& parameters)
{
    QSqlQuery query(db);
    // Has to precede execution; rows are then not cached, and the query can only be read forwards.
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw DatabaseError(databaseErrorText(query.lastError()).toStdString());
    // Bound by position, so the list must match the placeholders in number and order; a differing
    // count makes exec fail.
    for (const QVariant& p : parameters)
        query.addBindValue(p);
    if (!query.exec())
        throw DatabaseError(databaseErrorText(query.lastError()).toStdString());
    return query;
}

void TDataModule1::select(const QString& sql, const std::function<void(const QSqlRecord&)>& row)
{
    QSqlQuery query(QSqlDatabase::database(connectionName_, false));
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw DatabaseError(databaseErrorText(query.lastError()).toStdString());
    while (query.next())
        row(query.record());
    // next() returns false both at the end and on a read error; only lastError tells them apart.
    // Rows handed out before the error are not taken back.
    if (query.lastError().isValid())
        throw DatabaseError(databaseErrorText(query.lastError()).toStdString());
}

void TDataModule1::close()
{
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    // Makes a repeated close harmless, as when a Session ends and the destructor follows.
    if (!db.isOpen())
        return;
    // Keeps what a failed writing operation wrote before its failure; its error is shown already.
    if (inTransaction_)
        db.commit();
    inTransaction_ = false;
    db.close();
}

QVariant textParameter(const QString& text)
{
    // A null QString would be bound as NULL, so it is swapped for an empty but non-null one.
    return QVariant(text.isNull() ? QString(QLatin1String("")) : text);
}

QString recordText(const QSqlRecord& record, const QString& column)
{
    // indexOf gives -1 for an absent column; throwing keeps a wrong table layout from passing as
    // empty text.
    const int index = record.indexOf(column);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Column '%1' not found.").arg(column).toStdString());
    const QVariant value = record.value(index);
    return value.isNull() ? QString() : value.toString();
}

bool recordBit(const QSqlRecord& record, const QString& column)
{
    const int index = record.indexOf(column);
    if (index < 0)
        throw DatabaseError(QStringLiteral("Column '%1' not found.").arg(column).toStdString());
    // NULL and text that is not a number convert to 0 and read as false; -1 reads as true.
    return record.value(index).toLongLong() != 0;
}
