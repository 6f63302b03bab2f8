/*
 * Checks that the trap journal survives a station that gets no chance to close it. A real station
 * process is spawned in the fixture's temporary directory, sent a burst and killed. The test then
 * starts the station inside its own process in the same directory, so it meets the journal left
 * there. One more start, after a clean exit, must find none.
 */
#include "JournalFixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

using namespace journaltest;
using namespace vireo::test;

namespace {

// The station killed 2 s after a burst of 20,000 traps: at the next start one question, and Yes
// lists every trap the kernel delivered to it, in order. After a clean exit nothing is asked.
TEST_F(Journal, KilledStationListsEveryTrapAgain)
{
    constexpr int count = 20000;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order they are added, so station.log is created in the temporary
    // directory, where readFile looks for it.
    posix_spawn_file_actions_addchdir_np(&actions, dir->path().toLocal8Bit().constData());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "station.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* args[] = {const_cast<char*>(VIREO_STATION_PROGRAM), nullptr};
    pid_t station = -1;
    ASSERT_EQ(posix_spawn(&station, VIREO_STATION_PROGRAM, &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_TRUE(waitFor([] { return udpPortDrops(162) >= 0; }, 20000)) << readFile("station.log").toStdString();

    sendTrapBurst(count, 20000, [](int i) { return v1TrapDatagram(5, 2, std::uint32_t(i)); });
    // Read while the station still runs, since the count belongs to its socket and goes with the
    // process.
    const long long dropped = udpPortDrops(162);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    ASSERT_EQ(::kill(station, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure the process is gone and port 162 is free for the station started below.
    ASSERT_EQ(::waitpid(station, &status, 0), station);
    ASSERT_TRUE(WIFSIGNALED(status));
    const int delivered = count - int(dropped);
    EXPECT_EQ(dropped, 0) << "the kernel dropped traps at the station's port";

    prompts.answerNextConfirm(true);
    startStation();
    ASSERT_TRUE(waitFor([&] { return !prompts.confirms.isEmpty(); }));
    EXPECT_EQ(prompts.confirms, QStringList{question(delivered)});
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // Datagram i carries time-stamp i, so a missing, repeated or misplaced trap shows here.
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

} // namespace
