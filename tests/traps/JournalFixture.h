#pragma once

// The trap journal tests' fixture: the station started and stopped by the test itself in a working
// directory of its own, and journals made and read back.

#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "support/TrapBurst.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"
#include "traps/GetTrapThread.h"
#include "traps/TrapGrid.h"
#include "traps/TrapJournal.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace journaltest {

inline const QString journal = QStringLiteral("DataBases/trapJournal.db");

// The compact records of traps numbered first..first+count-1 by their time-stamps.
inline std::string records(int first, int count)
{
    std::string out;
    for (int i = first; i < first + count; ++i) {
        TrapObject t;
        t.host = QStringLiteral("10.0.0.5");
        t.genTrap = QStringLiteral("2");
        t.specTrap = QStringLiteral("0");
        t.timeTicks = i;
        t.mibOID << QStringLiteral("ifIndex.2");
        t.mibValue << QStringLiteral("2");
        t.setArrival(1700000000000 + i);
        trapRecord::append(out, t);
    }
    return out;
}

// The time-stamps of the traps the records hold, in order.
inline std::vector<int> ticksOf(std::string_view records)
{
    TrapListModel list;
    list.appendRecords(records);
    std::vector<int> ticks;
    for (int r = 0; r < list.trapCount(); ++r)
        ticks.push_back(int(list.trap(r)->timeTicks));
    return ticks;
}

inline std::vector<int> range(int first, int count)
{
    std::vector<int> v;
    for (int i = first; i < first + count; ++i)
        v.push_back(i);
    return v;
}

inline std::string leftRecords(const QString& path)
{
    std::string all;
    TrapJournal::readLeft(path, TrapJournal::left(path).lastSeq, [&](std::string_view r, int) { all += r; });
    return all;
}

inline bool journalFiles(const QString& path)
{
    return QFile::exists(path) || QFile::exists(path + "-wal") || QFile::exists(path + "-shm");
}

// The station started and stopped by the test itself in a working directory of its own.
class Journal : public StationFixture {
protected:
    void SetUp() override
    {
        dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(dir->isValid());
        previousDir = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir->path()));
    }
    void startStation()
    {
        createStationWindows();
        processEvents();
    }
    // The station's clean end, as Exit does it.
    void exitStation()
    {
        MainForm->close();
        processEvents();
        destroyStationWindows();
    }
    bool journalIdle(TrapJournal& j, int timeoutMs = 3000) { return waitFor([&] { return j.idle(); }, timeoutMs); }
    // What a station that did not end cleanly leaves: the journal of traps first..first+count-1.
    void leaveJournal(int first, int count)
    {
        TrapJournal j(journal, {});
        j.append(records(first, count), count);
        ASSERT_TRUE(journalIdle(j));
    }
    TrapGrid* grid() const { return MainForm->trapGrid; }
    std::vector<int> listedTicks() const
    {
        std::vector<int> ticks;
        for (int r = 1; r < grid()->gridRowCount() - 1; ++r)
            ticks.push_back(int(grid()->trapAt(r)->timeTicks));
        return ticks;
    }
    static QString question(int traps)
    {
        return QStringLiteral("%1 traps received before the station last stopped were not saved. List them again?").arg(traps);
    }
};

} // namespace journaltest
