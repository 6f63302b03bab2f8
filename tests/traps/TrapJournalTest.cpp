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

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

using namespace vireo::test;

namespace {

const QString journal = QStringLiteral("DataBases/trapJournal.db");

// The compact records of traps numbered first..first+count-1 by their time-stamps.
std::string records(int first, int count)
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
std::vector<int> ticksOf(std::string_view records)
{
    TrapListModel list;
    list.appendRecords(records);
    std::vector<int> ticks;
    for (int r = 0; r < list.trapCount(); ++r)
        ticks.push_back(int(list.trap(r)->timeTicks));
    return ticks;
}

std::vector<int> range(int first, int count)
{
    std::vector<int> v;
    for (int i = first; i < first + count; ++i)
        v.push_back(i);
    return v;
}

std::string leftRecords(const QString& path)
{
    std::string all;
    TrapJournal::readLeft(path, TrapJournal::left(path).lastSeq, [&](std::string_view r, int) { all += r; });
    return all;
}

bool journalFiles(const QString& path)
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

// Batches reach the file within the write interval, in a write-ahead log; what is left there is read
// back in order; dropping the rows a former run left keeps the later ones; Clear empties the
// journal, a writer that goes without closing leaves it as it is, and closing removes it.
TEST_F(Journal, KeepsBatchesInOrderUntilEmptied)
{
    auto j = std::make_unique<TrapJournal>(journal, [](const QString& e) { ADD_FAILURE() << e.toStdString(); });
    const auto start = std::chrono::steady_clock::now();
    j->append(records(0, 3), 3);
    j->append(records(3, 2), 2);
    ASSERT_TRUE(waitFor([&] { return TrapJournal::left(journal).traps == 5; }, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_EQ(ticksOf(leftRecords(journal)), range(0, 5));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(journal);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA journal_mode")) && q.next());
        EXPECT_EQ(q.value(0).toString(), "wal");
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));

    const TrapJournal::Left former = TrapJournal::left(journal);
    j->append(records(5, 2), 2);
    ASSERT_TRUE(journalIdle(*j));
    j->dropLeft(former.lastSeq);
    ASSERT_TRUE(journalIdle(*j));
    EXPECT_EQ(TrapJournal::left(journal).traps, 2);
    EXPECT_EQ(ticksOf(leftRecords(journal)), range(5, 2));

    j->clear();
    ASSERT_TRUE(journalIdle(*j));
    EXPECT_EQ(TrapJournal::left(journal).traps, 0);

    j->append(records(7, 1), 1);
    ASSERT_TRUE(journalIdle(*j));
    j.reset();
    EXPECT_EQ(ticksOf(leftRecords(journal)), range(7, 1));

    TrapJournal(journal, {}).close();
    EXPECT_FALSE(journalFiles(journal));
    EXPECT_EQ(TrapJournal::left(journal).traps, 0);
}

TEST_F(Journal, RefusesFilesThatAreNoJournal)
{
    writeFile(journal, QByteArray("not a database at all, just some text that is long enough").repeated(20));
    EXPECT_THROW(TrapJournal::left(journal), std::exception);
    QFile::remove(journal);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(journal);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE Traps (host TEXT)"));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_THROW(TrapJournal::left(journal), std::exception);
    // Created and left before its table was written: nothing left, no failure.
    writeFile(journal, QByteArray());
    EXPECT_EQ(TrapJournal::left(journal).traps, 0);
    QFile::remove(journal);
    EXPECT_EQ(TrapJournal::left(journal).traps, 0);
}

// A journal that cannot be written says so once, keeps what waits and writes it when it can.
TEST_F(Journal, WriteFailureIsReportedOnceAndTriedAgain)
{
    writeFile(QStringLiteral("blocked"), "a file where the journal's folder should be");
    const QString path = QStringLiteral("blocked/trapJournal.db");
    QStringList failures;
    TrapJournal j(path, [&](const QString& e) { failures << e; });
    j.append(records(0, 2), 2);
    QTest::qWait(3 * TrapJournal::writeIntervalMs);
    j.append(records(2, 1), 1);
    QTest::qWait(3 * TrapJournal::writeIntervalMs);
    processEvents();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("blocked")) << failures[0].toStdString();
    EXPECT_FALSE(j.idle());

    QFile::remove(QStringLiteral("blocked"));
    ASSERT_TRUE(journalIdle(j));
    EXPECT_EQ(ticksOf(leftRecords(path)), range(0, 3));
    EXPECT_EQ(failures.size(), 1);
}

// The station killed 2 s after a burst of 20,000 traps: at the next start one question, and Yes
// lists every trap the kernel delivered to it, in order. After a clean exit nothing is asked.
TEST_F(Journal, KilledStationListsEveryTrapAgain)
{
    constexpr int count = 20000;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir->path().toLocal8Bit().constData());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "station.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* args[] = {const_cast<char*>(VIREO_STATION_PROGRAM), nullptr};
    pid_t station = -1;
    ASSERT_EQ(posix_spawn(&station, VIREO_STATION_PROGRAM, &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(waitFor([] { return udpPortDrops(162) >= 0; }, 20000)) << readFile("station.log").toStdString();

    sendTrapBurst(count, 20000, [](int i) { return v1TrapDatagram(5, 2, std::uint32_t(i)); });
    const long long dropped = udpPortDrops(162);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(::kill(station, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(station, &status, 0), station);
    ASSERT_TRUE(WIFSIGNALED(status));
    const int delivered = count - int(dropped);
    EXPECT_EQ(dropped, 0) << "the kernel dropped traps at the station's port";

    prompts.answerNextConfirm(true);
    startStation();
    ASSERT_TRUE(waitFor([&] { return !prompts.confirms.isEmpty(); }));
    EXPECT_EQ(prompts.confirms, QStringList{question(delivered)});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(listedTicks(), range(0, delivered));
    EXPECT_EQ(grid()->cellText(0, 1), "10.10.10.5");
    EXPECT_EQ(grid()->cellText(1, 1), "link down");
    EXPECT_EQ(grid()->cellText(2, 1), "1.3.6.1.2.1.2.2.1.1.2: 2");
    EXPECT_TRUE(MainForm->trapSaveButton->isEnabled());

    exitStation();
    EXPECT_FALSE(journalFiles(journal));
    prompts.clear();
    startStation();
    processEvents();
    EXPECT_TRUE(prompts.confirms.isEmpty());
    EXPECT_EQ(grid()->gridRowCount(), 2);
}

// Traps that arrive while the question is open are listed after the answer: after the traps listed
// again (Yes), or alone (No, which empties the journal of the former run's traps but keeps them).
// Clear then empties the journal.
TEST_F(Journal, TrapsArrivingDuringTheQuestionFollowTheAnswer)
{
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        leaveJournal(100, 3);
        prompts.clear();
        prompts.answerNextConfirm(yes);
        prompts.whileConfirming = [&](const QString&) {
            sendTrapBurst(1, 100, [](int) { return v1TrapDatagram(5, 3, 7); });
            // Decoded and handed on; nothing of the GUI thread runs here until the box's loop does.
            QDeadlineTimer deadline(5000);
            while (MainForm->getTrapThread->waitingForList() < 1 && !deadline.hasExpired())
                QThread::msleep(5);
            ASSERT_EQ(MainForm->getTrapThread->waitingForList(), 1u);
            // The box's own event loop lists what arrives meanwhile.
            runPendingGuiSteps();
            EXPECT_EQ(MainForm->getTrapThread->waitingForList(), 0u);
            EXPECT_EQ(grid()->gridRowCount(), 2);
        };
        startStation();
        ASSERT_TRUE(waitFor([&] { return grid()->gridRowCount() == (yes ? 6 : 3); }));
        EXPECT_EQ(prompts.confirms, QStringList{question(3)});
        EXPECT_EQ(listedTicks(), yes ? std::vector<int>({100, 101, 102, 7}) : std::vector<int>({7}));
        EXPECT_EQ(grid()->cellText(1, yes ? 4 : 1), "link up");
        ASSERT_TRUE(journalIdle(*MainForm->trapJournal));
        EXPECT_EQ(ticksOf(leftRecords(journal)), listedTicks());

        QTest::mouseClick(MainForm->clearTrapsButton, Qt::LeftButton);
        ASSERT_TRUE(journalIdle(*MainForm->trapJournal));
        EXPECT_EQ(TrapJournal::left(journal).traps, 0);
        prompts.whileConfirming = {};
        exitStation();
    }
}

// A row whose records are damaged: Yes lists the traps of the other rows and names how many of
// all could be listed.
TEST_F(Journal, DamagedRowsAreNamedAndTheOthersListed)
{
    leaveJournal(0, 2);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("damage"));
        db.setDatabaseName(journal);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO batches (traps, records) VALUES (5, x'7f0102')")));
        const std::string later = records(10, 1);
        q.prepare(QStringLiteral("INSERT INTO batches (traps, records) VALUES (1, ?)"));
        q.addBindValue(QByteArray::fromStdString(later));
        ASSERT_TRUE(q.exec());
    }
    QSqlDatabase::removeDatabase(QStringLiteral("damage"));
    prompts.answerNextConfirm(true);
    startStation();
    ASSERT_TRUE(waitFor([&] { return !prompts.confirms.isEmpty(); }));
    EXPECT_EQ(prompts.confirms, QStringList{question(8)});
    EXPECT_EQ(prompts.errors,
              QStringList{"Only 3 of the 8 traps in the trap journal could be listed again: the journal is damaged."});
    EXPECT_EQ(listedTicks(), std::vector<int>({0, 1, 10}));
}

TEST_F(Journal, JournalThatCannotBeReadIsSetAsideWithABox)
{
    writeFile(journal, QByteArray("damaged").repeated(100));
    startStation();
    ASSERT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
    EXPECT_TRUE(prompts.errors[0].startsWith("The trap journal DataBases/trapJournal.db cannot be read ("))
        << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.confirms.isEmpty());
    EXPECT_EQ(readFile(journal + ".damaged"), QByteArray("damaged").repeated(100));

    // The new journal takes the traps listed from now on.
    std::vector<std::unique_ptr<TrapObject>> batch;
    batch.push_back(std::make_unique<TrapObject>());
    batch.back()->timeTicks = 9;
    MainForm->listTraps(batch);
    ASSERT_TRUE(journalIdle(*MainForm->trapJournal));
    EXPECT_EQ(ticksOf(leftRecords(journal)), std::vector<int>({9}));
}

} // namespace
