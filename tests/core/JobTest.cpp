#include "core/Job.h"

#include "support/qt/ScriptedPrompts.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

// A stamp stays current until its generation, or its own key's, advances; stamps taken after an
// advance are current again; a generation that goes takes every stamp with it.
TEST(Generation, StampsPassWithTheirGenerationOrTheirKey)
{
    enum class Change { none, all, sameKey, otherKey, allThenSameKey, destroyed };
    struct Case {
        const char* name;
        Change change;
        bool wholeCurrent;  // a stamp of the whole data, taken before the change
        bool keyedCurrent;  // a stamp of key "10.0.0.1", taken before the change
    };
    const Case cases[] = {
        {"no change", Change::none, true, true},
        {"advance()", Change::all, false, false},
        {"advance(its key)", Change::sameKey, true, false},
        {"advance(another key)", Change::otherKey, true, true},
        {"advance() then its key", Change::allThenSameKey, false, false},
        {"generation destroyed", Change::destroyed, false, false},
    };
    for (const Case& c : cases) {
        auto generation = std::make_optional<Generation>();
        const Stamp whole = generation->stamp();
        const Stamp keyed = generation->stamp(QStringLiteral("10.0.0.1"));
        switch (c.change) {
        case Change::none:
            break;
        case Change::all:
            generation->advance();
            break;
        case Change::sameKey:
            generation->advance(QStringLiteral("10.0.0.1"));
            break;
        case Change::otherKey:
            generation->advance(QStringLiteral("10.0.0.2"));
            break;
        case Change::allThenSameKey:
            generation->advance();
            generation->advance(QStringLiteral("10.0.0.1"));
            break;
        case Change::destroyed:
            generation.reset();
            break;
        }
        EXPECT_EQ(whole.current(), c.wholeCurrent) << c.name;
        EXPECT_EQ(keyed.current(), c.keyedCurrent) << c.name;
        if (generation) {
            EXPECT_TRUE(generation->stamp().current()) << c.name << ": a stamp taken afterwards";
            EXPECT_TRUE(generation->stamp(QStringLiteral("10.0.0.1")).current()) << c.name << ": a keyed one afterwards";
        }
    }
    EXPECT_TRUE(Stamp().current()) << "a stamp of nothing never passes";
}

// Steps run on the GUI thread in the order posted; the end step follows all of them and says the
// job was not cancelled; the owner counts the job as running until then.
TEST(Jobs, StepsRunOnTheGuiThreadInOrderAndTheEndFollowsThem)
{
    Jobs jobs;
    std::vector<int> seen; // GUI thread only
    bool allOnGui = true;
    std::optional<bool> ended;
    std::size_t stepsBeforeEnd = 0;
    const JobRef job = jobs.start(
        [&](Job& j) {
            for (int i = 0; i < 300; ++i)
                j.post([&, i] {
                    allOnGui = allOnGui && QThread::currentThread() == QCoreApplication::instance()->thread();
                    seen.push_back(i);
                });
        },
        [&](bool cancelled) {
            ended = cancelled;
            stepsBeforeEnd = seen.size();
        });
    EXPECT_TRUE(job.running());
    EXPECT_TRUE(jobs.busy());
    ASSERT_TRUE(processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_FALSE(*ended);
    EXPECT_EQ(stepsBeforeEnd, 300u);
    EXPECT_TRUE(allOnGui);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(seen[i], i);
    EXPECT_FALSE(job.running());
    EXPECT_EQ(jobs.running(), 0);
}

// A step whose stamp has passed by the time the GUI thread reaches it is dropped, and so is an
// end stamped with a passed generation; steps about other keys and later stamps still run.
TEST(Jobs, StepsOfAPassedGenerationAreDropped)
{
    Jobs jobs;
    Generation list;
    std::promise<void> advanced;
    std::shared_future<void> advancedSeen = advanced.get_future().share();
    std::promise<void> stampsTaken;
    QStringList applied;
    bool ended = false;
    std::atomic<bool> workDone {false};
    const GenerationView view = list.view();
    jobs.start(
        [&, view, advancedSeen](Job& j) {
            const Stamp a = view.stamp(QStringLiteral("10.0.0.1"));
            const Stamp b = view.stamp(QStringLiteral("10.0.0.2"));
            stampsTaken.set_value();
            advancedSeen.wait();
            j.post(a, [&] { applied << QStringLiteral("a"); });
            j.post(b, [&] { applied << QStringLiteral("b"); });
            j.post(view.stamp(QStringLiteral("10.0.0.1")), [&] { applied << QStringLiteral("a again"); });
            workDone = true;
        },
        [&](bool) { ended = true; }, list.stamp());
    stampsTaken.get_future().wait();
    // Removing one device drops what was on its way about it.
    list.advance(QStringLiteral("10.0.0.1"));
    advanced.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    EXPECT_EQ(applied, (QStringList {QStringLiteral("b"), QStringLiteral("a again")}));

    // Clearing the list drops everything of the job, its end too.
    std::promise<void> cleared;
    std::shared_future<void> clearedSeen = cleared.get_future().share();
    applied.clear();
    ended = false;
    workDone = false;
    jobs.start(
        [&, clearedSeen](Job& j) {
            clearedSeen.wait();
            j.post([&] { applied << QStringLiteral("late"); });
            workDone = true;
        },
        [&](bool) { ended = true; }, list.stamp());
    list.advance();
    cleared.set_value();
    ASSERT_TRUE(processEventsUntil([&] { return workDone && jobs.running() == 0; }));
    processEventsFor(50);
    EXPECT_TRUE(applied.isEmpty());
    EXPECT_FALSE(ended);
}

// Cancel ends the work's waits at once, a socket wait (through the thread's current token), a
// condition-variable wait and a sleep alike, though each was given ten seconds; the end says "cancelled", and
// what the work posted before the cancel still runs.
TEST(Jobs, CancelEndsTheWorksWaitsAtOnce)
{
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sockets), 0);
    Jobs jobs;
    std::atomic<int> pollResult {0};
    std::atomic<int> pollErrno {0};
    std::atomic<bool> conditionWoke {false};
    std::atomic<bool> sleptOut {true};
    std::atomic<bool> waiting {false};
    std::optional<bool> ended;
    bool earlyStep = false;
    const JobRef job = jobs.start(
        [&](Job& j) {
            j.post([&] { earlyStep = true; });
            waiting = true;
            pollfd pfd {sockets[0], POLLIN, 0}; // nothing is ever written to the pair
            pollResult = currentCancelToken().poll(&pfd, 1, 10000);
            pollErrno = errno;
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            conditionWoke = cv.wait_for(lock, j.token().stopToken(), std::chrono::seconds(10), [] { return false; }) ||
                j.cancelled();
            sleptOut = j.token().sleepFor(10000);
        },
        [&](bool cancelled) { ended = cancelled; });
    ASSERT_TRUE(processEventsUntil([&] { return waiting.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t0 = Clock::now();
    job.cancel();
    ASSERT_TRUE(processEventsUntil([&] { return ended.has_value(); }));
    EXPECT_LT(msSince(t0), 500);
    EXPECT_TRUE(*ended);
    EXPECT_TRUE(earlyStep);
    EXPECT_EQ(pollResult, -1);
    EXPECT_EQ(pollErrno, ECANCELED);
    EXPECT_TRUE(conditionWoke);
    EXPECT_FALSE(sleptOut) << "a sleep of a cancelled job ends at once";
    ::close(sockets[0]);
    ::close(sockets[1]);
}

// An owner that goes cancels its jobs and returns without waiting for them; nothing they post
// afterwards runs, their ends neither, and a failure escaping a job of a live owner reaches the
// error box.
TEST(Jobs, AnOwnerThatGoesWaitsForNothingAndGetsNothingMore)
{
    ScriptedPrompts prompts;
    std::atomic<bool> stubbornDone {false};
    std::atomic<bool> waitEnded {false};
    bool stepRan = false;
    bool endRan = false;
    auto jobs = std::make_unique<Jobs>();
    jobs->start(
        [&](Job& j) {
            // Ignores the cancel for a while, as work between two waits does.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            j.post([&] { stepRan = true; });
            stubbornDone = true;
        },
        [&](bool) { endRan = true; });
    jobs->start([&](Job&) {
        pollfd none {-1, 0, 0};
        currentCancelToken().poll(&none, 1, 10000);
        waitEnded = true;
    });
    processEventsFor(20);
    const auto t0 = Clock::now();
    jobs.reset();
    EXPECT_LT(msSince(t0), 50) << "the owner waited for its jobs";
    ASSERT_TRUE(processEventsUntil([&] { return stubbornDone && waitEnded; }));
    processEventsFor(50);
    EXPECT_FALSE(stepRan);
    EXPECT_FALSE(endRan);

    Jobs live;
    bool failedEnd = false;
    live.start([](Job&) { throw std::runtime_error("Socket layer failed"); }, [&](bool) { failedEnd = true; });
    ASSERT_TRUE(processEventsUntil([&] { return failedEnd; }));
    EXPECT_EQ(prompts.errors, QStringList {QStringLiteral("Socket layer failed")});
}

} // namespace
