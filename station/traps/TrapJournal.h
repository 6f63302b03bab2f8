#pragma once

#include "core/Job.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The trap journal: every listed trap is also written to an SQLite database in write-ahead-log
// mode, so the traps not yet saved outlive a crash, a killed process or a power cut. The listing
// step hands over the compact records of each batch (TrapRecord.h); the writer, a service run as a
// job, commits what has come, with one sync to disk, at most half a second later, as one row per
// batch. The station's clean end and Clear empty the journal; at start, what a station that did
// not end cleanly left in it is read back (left, readLeft).
//
// The file holds one table, batches (seq INTEGER PRIMARY KEY, traps INTEGER, records BLOB): each
// row the records of one listing step in list order, `traps` their number.
class TrapJournal {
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

    // A journal at `path`, created with its folder at the first write; the writer starts at once.
    // What it cannot do is handed to `failed` on the GUI thread, once until a write succeeds again.
    TrapJournal(const QString& path, std::function<void(const QString& error)> failed);
    // Cancels the writer and waits until it has let go of the file, within the write at hand (a
    // journal opened at the same path afterwards never meets this one's connection); the file stays
    // as it is (see close).
    ~TrapJournal();
    TrapJournal(const TrapJournal&) = delete;
    TrapJournal& operator=(const TrapJournal&) = delete;

    // Writes the compact records of `traps` traps just listed (GUI thread).
    void append(std::string records, int traps);
    // Empties the journal: what was written and what waits.
    void clear();
    // Drops the rows up to `lastSeq`, the traps a former run left (the later rows stay).
    void dropLeft(std::int64_t lastSeq);
    // The station's clean end: empties the journal (its files are removed) and ends the writer.
    // Waits for that, within the write at hand: the next start must find the journal empty.
    void close();

    // Nothing waits to be written and no write is under way.
    bool idle() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    Jobs jobs_;
};
