#include "JournalFixture.h"

using namespace journaltest;
using namespace vireo::test;

namespace {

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
