#pragma once

#include "core/GuiThread.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// The trap journal: every listed trap is also written to an SQLite database in write-ahead-log
// mode, so the traps not yet saved outlive a crash, a killed process or a power cut. The listing
// step hands over the compact records of each batch (TrapRecord.h); a writer thread of its own
// commits what has come, with one sync to disk, at most half a second later, as one row per batch.
// The station's clean end and Clear empty the journal; at start, what a station that did not end
// cleanly left in it is read back (Left, readLeft).
//
// The file holds one table, batches (seq INTEGER PRIMARY KEY, traps INTEGER, records BLOB): each
// row the records of one listing step in list order, `traps` their number.
class TrapJournal : public WorkerThread {
    Q_OBJECT
public:
    // The journal of the station, in its folder of databases.
    static QString stationPath() { return QStringLiteral("DataBases/trapJournal.db"); }
    // The longest time a listed trap waits before it is written.
    static constexpr int writeIntervalMs = 500;

    // What a run left in the journal: its traps, in the rows up to `lastSeq`.
    struct Left {
        int traps = 0;
        std::int64_t lastSeq = 0;
    };
    // Reads what the journal at `path` holds; none when there is no such file. Throws
    // DatabaseError when the file is no journal this station can read (damaged, of another kind).
    static Left left(const QString& path);
    // Hands the rows up to `lastSeq` to `batch`, in order: the compact records of one row and how
    // many traps the row says it holds. Throws DatabaseError when the file cannot be read.
    static void readLeft(const QString& path, std::int64_t lastSeq,
                         const std::function<void(std::string_view records, int traps)>& batch);

    // A journal at `path`, created when missing (with its folder); the writer starts at once. What
    // it cannot do is reported through `failed` on the GUI thread, once until a write succeeds again.
    TrapJournal(const QString& path, std::function<void(const QString& error)> failed);
    // Ends the writer once the write at hand is done; the file stays as it is.
    ~TrapJournal() override;

    void Execute() override;

    // Writes the compact records of `traps` traps just listed (GUI thread, or any one thread).
    void append(std::string records, int traps);
    // Empties the journal: what was written and what waits.
    void clear();
    // Drops the rows up to `lastSeq`, the traps a former run left (the later rows stay).
    void dropLeft(std::int64_t lastSeq);
    // Empties the journal, removes its file and ends the writer; waits for its end (GUI thread:
    // the station's clean end).
    void close();

    // Nothing waits to be written and no write is under way.
    bool idle() const;

private:
    struct Work {
        std::string records;
        int traps = 0;
        bool clear = false;
        std::int64_t dropUpTo = 0;
        bool close = false;
        bool empty() const { return records.empty() && !clear && dropUpTo == 0 && !close; }
    };
    // Carries out one piece of work on the writer's connection; throws DatabaseError.
    void write(const Work& work);
    // The writer's connection (kept by its thread), opened when missing.
    void openConnection();
    void closeConnection();
    void removeFiles();

    const QString path_;
    const std::function<void(const QString&)> failed_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    Work waiting_;        // guarded by mutex_
    bool writing_ = false; // guarded by mutex_
    bool end_ = false;     // guarded by mutex_
};
