#include "traps/TrapJournal.h"

#include "storage/TDataModule1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

namespace {

// The layout of the file, kept in its user_version.
constexpr int formatVersion = 1;

// A connection of its own on the calling thread, closed and removed when it goes.
class Connection {
public:
    explicit Connection(const QString& path)
    {
        static std::atomic<int> connections {0};
        name_ = QStringLiteral("vireo-trap-journal-%1").arg(++connections);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // The reader at start and the writer may meet while the traps left are offered.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            throw DatabaseError(databaseErrorText(db.lastError()).toStdString());
    }
    ~Connection()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    QSqlQuery run(const QString& sql, const QVariantList& parameters = {}) const
    {
        return runStatement(QSqlDatabase::database(name_, false), sql, parameters);
    }
    // The first column of the first row a statement yields.
    QVariant value(const QString& sql, const QVariantList& parameters = {}) const
    {
        QSqlQuery query = run(sql, parameters);
        return query.next() ? query.value(0) : QVariant();
    }
    void transaction() const
    {
        if (!QSqlDatabase::database(name_, false).transaction())
            throw DatabaseError(databaseErrorText(QSqlDatabase::database(name_, false).lastError()).toStdString());
    }
    void commit() const
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (!db.commit()) {
            const QString error = databaseErrorText(db.lastError());
            db.rollback();
            throw DatabaseError(error.toStdString());
        }
    }

private:
    QString name_;
};

// Fails unless the file holds the journal's table in this station's layout; false for a file
// without any table (created, then left before its table was written).
bool isJournal(const Connection& c)
{
    // One statement, so one moment of the file: the writer may be creating it meanwhile.
    QSqlQuery q = c.run(QStringLiteral(
        "SELECT (SELECT user_version FROM pragma_user_version), "
        "(SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'batches'), "
        "(SELECT count(*) FROM sqlite_master)"));
    if (!q.next())
        throw DatabaseError("the file cannot be read");
    const int version = q.value(0).toInt();
    const bool hasTable = q.value(1).toInt() > 0;
    if (version == 0 && q.value(2).toInt() == 0)
        return false;
    if (version != formatVersion || !hasTable)
        throw DatabaseError("not a trap journal of this station");
    return true;
}

std::unique_ptr<Connection>& writerConnection()
{
    thread_local std::unique_ptr<Connection> connection;
    return connection;
}

} // namespace

TrapJournal::Left TrapJournal::left(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const Connection c(path);
    if (!isJournal(c))
        return {};
    QSqlQuery q = c.run(QStringLiteral("SELECT coalesce(sum(traps), 0), coalesce(max(seq), 0) FROM batches"));
    Left left;
    if (q.next()) {
        left.traps = q.value(0).toInt();
        left.lastSeq = q.value(1).toLongLong();
    }
    return left;
}

void TrapJournal::readLeft(const QString& path, std::int64_t lastSeq,
                           const std::function<void(std::string_view records, int traps)>& batch)
{
    const Connection c(path);
    if (!isJournal(c))
        return;
    QSqlQuery q = c.run(QStringLiteral("SELECT records, traps FROM batches WHERE seq <= ? ORDER BY seq"), {static_cast<qlonglong>(lastSeq)});
    while (q.next()) {
        const QByteArray records = q.value(0).toByteArray();
        batch(std::string_view(records.constData(), static_cast<std::size_t>(records.size())), q.value(1).toInt());
    }
    if (q.lastError().isValid())
        throw DatabaseError(databaseErrorText(q.lastError()).toStdString());
}

TrapJournal::TrapJournal(const QString& path, std::function<void(const QString&)> failed)
    : path_(path)
    , failed_(std::move(failed))
{
    start();
}

TrapJournal::~TrapJournal()
{
    {
        std::lock_guard lock(mutex_);
        end_ = true;
    }
    wake_.notify_all();
    waitEnded();
}

void TrapJournal::append(std::string records, int traps)
{
    if (traps <= 0)
        return;
    {
        std::lock_guard lock(mutex_);
        waiting_.records += records;
        waiting_.traps += traps;
    }
    wake_.notify_all();
}

void TrapJournal::clear()
{
    {
        std::lock_guard lock(mutex_);
        waiting_ = {};
        waiting_.clear = true;
    }
    wake_.notify_all();
}

void TrapJournal::dropLeft(std::int64_t lastSeq)
{
    {
        std::lock_guard lock(mutex_);
        waiting_.dropUpTo = std::max(waiting_.dropUpTo, lastSeq);
    }
    wake_.notify_all();
}

void TrapJournal::close()
{
    {
        std::lock_guard lock(mutex_);
        waiting_ = {};
        waiting_.close = true;
    }
    wake_.notify_all();
    waitForThread(this);
}

bool TrapJournal::idle() const
{
    std::lock_guard lock(mutex_);
    return waiting_.empty() && !writing_;
}

void TrapJournal::Execute()
{
    bool reported = false;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return end_ || !waiting_.empty(); });
            // Traps gather for one write within the interval; emptying goes at once.
            const auto urgent = [&] { return end_ || waiting_.clear || waiting_.close || waiting_.dropUpTo != 0; };
            if (!urgent())
                wake_.wait_for(lock, std::chrono::milliseconds(writeIntervalMs), urgent);
            if (end_)
                break;
            work = std::move(waiting_);
            waiting_ = {};
            writing_ = true;
        }
        try {
            write(work);
            reported = false;
        } catch (const std::exception& e) {
            // The next try starts from a fresh connection; closing rolls back what was begun.
            closeConnection();
            std::lock_guard lock(mutex_);
            // Tried again with what has come since, unless the journal was emptied meanwhile.
            if (!waiting_.clear && !waiting_.close && !work.close) {
                waiting_.records.insert(0, work.records);
                waiting_.traps += work.traps;
                waiting_.clear = work.clear;
                waiting_.dropUpTo = std::max(waiting_.dropUpTo, work.dropUpTo);
            }
            if (!reported && failed_)
                runOnGui([failed = failed_, text = QString::fromUtf8(e.what())] { failed(text); });
            reported = true;
        }
        std::lock_guard lock(mutex_);
        writing_ = false;
        if (work.close)
            break;
    }
    closeConnection();
}

void TrapJournal::write(const Work& work)
{
    if (work.close || work.clear) {
        // Emptied by removing the file, so the space the traps took goes too.
        closeConnection();
        removeFiles();
        if (work.close)
            return;
    }
    openConnection();
    const Connection& c = *writerConnection();
    c.transaction();
    if (work.dropUpTo != 0)
        c.run(QStringLiteral("DELETE FROM batches WHERE seq <= ?"), {static_cast<qlonglong>(work.dropUpTo)});
    if (!work.records.empty())
        c.run(QStringLiteral("INSERT INTO batches (traps, records) VALUES (?, ?)"),
              {work.traps, QByteArray(work.records.data(), static_cast<qsizetype>(work.records.size()))});
    c.commit();
}

void TrapJournal::openConnection()
{
    if (writerConnection())
        return;
    const QFileInfo file(path_);
    if (!QDir().mkpath(file.absolutePath()))
        throw DatabaseError(QStringLiteral("Cannot create the folder %1").arg(file.absolutePath()).toStdString());
    auto c = std::make_unique<Connection>(path_);
    if (c->value(QStringLiteral("PRAGMA journal_mode = WAL")).toString() != QLatin1String("wal"))
        throw DatabaseError("the write-ahead log cannot be used here");
    // Every commit reaches the disk: a power cut loses nothing committed.
    c->run(QStringLiteral("PRAGMA synchronous = FULL"));
    // The table and the layout's number in one transaction: a reader never sees one without the other.
    c->transaction();
    c->run(QStringLiteral("CREATE TABLE IF NOT EXISTS batches (seq INTEGER PRIMARY KEY, traps INTEGER NOT NULL, "
                          "records BLOB NOT NULL)"));
    c->run(QStringLiteral("PRAGMA user_version = %1").arg(formatVersion));
    c->commit();
    writerConnection() = std::move(c);
}

void TrapJournal::closeConnection()
{
    writerConnection().reset();
}

void TrapJournal::removeFiles()
{
    for (const char* suffix : {"-wal", "-shm", ""}) {
        QFile file(path_ + QLatin1String(suffix));
        if (file.exists() && !file.remove())
            throw DatabaseError(QStringLiteral("Cannot remove %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}
