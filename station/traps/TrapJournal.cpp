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
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

// A connection of its own on the calling thread, closed and removed when it goes.
class JournalConnection {
public:
    explicit JournalConnection(const QString& path)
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
    ~JournalConnection()
    {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    JournalConnection(const JournalConnection&) = delete;
    JournalConnection& operator=(const JournalConnection&) = delete;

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

namespace {

// The layout of the file, kept in its user_version.
constexpr int formatVersion = 1;

// Fails unless the file holds the journal's table in this station's layout; false for a file
// without any table (created, then left before its table was written).
bool isJournal(const JournalConnection& c)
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

} // namespace

TrapJournal::Left TrapJournal::left(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const JournalConnection c(path);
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
    const JournalConnection c(path);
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

struct TrapJournal::State {
    struct Work {
        // The records of each listing step, as handed over: the GUI thread only moves them in, the
        // writer joins them into one row.
        std::vector<std::string> records;
        int traps = 0;
        bool clear = false;
        std::int64_t dropUpTo = 0;
        bool close = false;
        bool empty() const { return records.empty() && !clear && dropUpTo == 0 && !close; }
    };

    explicit State(const QString& path) : path(path) {}

    // The writer's loop, until closed or cancelled.
    void run(const Job& job, const std::function<void(const QString&)>& failed);
    // Carries out one piece of work; throws DatabaseError.
    void write(const Work& work);
    void open();
    void removeFiles() const;

    const QString path;
    std::unique_ptr<JournalConnection> connection; // the writer's

    mutable std::mutex mutex;
    std::condition_variable_any wake;
    Work waiting;         // guarded by mutex
    bool writing = false; // guarded by mutex
    bool ended = false;   // guarded by mutex
};

TrapJournal::TrapJournal(const QString& path, std::function<void(const QString&)> failed)
    : state_(std::make_shared<State>(path))
{
    jobs_.start([state = state_, failed = std::move(failed)](Job& job) { state->run(job, failed); });
}

TrapJournal::~TrapJournal()
{
    jobs_.cancelAll();
    std::unique_lock lock(state_->mutex);
    state_->wake.wait(lock, [&] { return state_->ended; });
}

void TrapJournal::append(std::string records, int traps)
{
    if (traps <= 0)
        return;
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.records.push_back(std::move(records));
        state_->waiting.traps += traps;
    }
    state_->wake.notify_all();
}

void TrapJournal::clear()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting = {};
        state_->waiting.clear = true;
    }
    state_->wake.notify_all();
}

void TrapJournal::dropLeft(std::int64_t lastSeq)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.dropUpTo = std::max(state_->waiting.dropUpTo, lastSeq);
    }
    state_->wake.notify_all();
}

void TrapJournal::close()
{
    std::unique_lock lock(state_->mutex);
    state_->waiting = {};
    state_->waiting.close = true;
    state_->wake.notify_all();
    state_->wake.wait(lock, [&] { return state_->ended; });
}

bool TrapJournal::idle() const
{
    std::lock_guard lock(state_->mutex);
    return state_->waiting.empty() && !state_->writing;
}

void TrapJournal::State::run(const Job& job, const std::function<void(const QString&)>& failed)
{
    const std::stop_token cancelled = job.token().stopToken();
    bool reported = false;
    for (;;) {
        Work work;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, cancelled, [&] { return !waiting.empty(); });
            // Traps gather for one write within the interval; emptying goes at once.
            const auto urgent = [&] { return waiting.clear || waiting.close || waiting.dropUpTo != 0; };
            if (!urgent())
                wake.wait_for(lock, cancelled, std::chrono::milliseconds(writeIntervalMs), urgent);
            if (cancelled.stop_requested() && !waiting.close)
                break;
            work = std::move(waiting);
            waiting = {};
            writing = true;
        }
        try {
            write(work);
            reported = false;
        } catch (const std::exception& e) {
            // The next try starts from a fresh connection; closing rolls back what was begun.
            connection.reset();
            std::lock_guard lock(mutex);
            // Tried again with what has come since, unless the journal was emptied meanwhile.
            if (!waiting.clear && !waiting.close && !work.close) {
                waiting.records.insert(waiting.records.begin(), std::make_move_iterator(work.records.begin()),
                                        std::make_move_iterator(work.records.end()));
                waiting.traps += work.traps;
                waiting.clear = work.clear;
                waiting.dropUpTo = std::max(waiting.dropUpTo, work.dropUpTo);
            }
            if (!reported && failed)
                job.post([failed, text = QString::fromUtf8(e.what())] { failed(text); });
            reported = true;
        }
        std::lock_guard lock(mutex);
        writing = false;
        if (work.close)
            break;
    }
    connection.reset();
    std::lock_guard lock(mutex);
    ended = true;
    wake.notify_all();
}

void TrapJournal::State::write(const Work& work)
{
    if (work.close || work.clear) {
        // Emptied by removing the file, so the space the traps took goes too.
        connection.reset();
        removeFiles();
        if (work.close)
            return;
    }
    open();
    connection->transaction();
    if (work.dropUpTo != 0)
        connection->run(QStringLiteral("DELETE FROM batches WHERE seq <= ?"), {static_cast<qlonglong>(work.dropUpTo)});
    if (!work.records.empty()) {
        QByteArray row;
        qsizetype size = 0;
        for (const std::string& r : work.records)
            size += static_cast<qsizetype>(r.size());
        row.reserve(size);
        for (const std::string& r : work.records)
            row.append(r.data(), static_cast<qsizetype>(r.size()));
        connection->run(QStringLiteral("INSERT INTO batches (traps, records) VALUES (?, ?)"), {work.traps, row});
    }
    connection->commit();
}

void TrapJournal::State::open()
{
    if (connection)
        return;
    const QFileInfo file(path);
    if (!QDir().mkpath(file.absolutePath()))
        throw DatabaseError(QStringLiteral("Cannot create the folder %1").arg(file.absolutePath()).toStdString());
    auto c = std::make_unique<JournalConnection>(path);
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
    connection = std::move(c);
}

void TrapJournal::State::removeFiles() const
{
    for (const char* suffix : {"-wal", "-shm", ""}) {
        QFile file(path + QLatin1String(suffix));
        if (file.exists() && !file.remove())
            throw DatabaseError(QStringLiteral("Cannot remove %1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
}
