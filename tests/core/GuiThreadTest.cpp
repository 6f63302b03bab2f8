#include "core/GuiThread.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Steps from several threads reach the GUI thread through its event loop, each thread's steps in
// the order handed over; a step handed over on the GUI thread itself runs at once.
TEST(GuiThread, StepsOfEveryThreadRunOnTheGuiThreadInTheirOrder)
{
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::pair<int, int>> seen; // touched on the GUI thread only
    bool allOnGui = true;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                runOnGui([&, t, i] {
                    allOnGui = allOnGui && onGuiThread();
                    seen.emplace_back(t, i);
                });
        });
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(processEventsUntil([&] { return seen.size() == threads * perThread; }));

    EXPECT_TRUE(allOnGui);
    std::vector<int> next(threads, 0);
    for (const auto& [t, i] : seen) {
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }

    bool ran = false;
    runOnGui([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// A blocking step runs on the GUI thread between the worker's other steps, in their order, and a
// failure in it reaches the worker; runPendingGuiSteps runs only what was queued when it was called,
// so a step that hands over again cannot keep it running.
TEST(GuiThread, BlockingStepsKeepTheOrderAndPendingStepsAreBounded)
{
    std::vector<std::string> log; // GUI thread only
    std::string caught;           // the worker's, read after join
    std::atomic<bool> done {false};
    std::thread worker([&] {
        runOnGui([&] { log.push_back("first"); });
        runOnGuiBlocking([&] { log.push_back(onGuiThread() ? "blocking on gui" : "blocking elsewhere"); });
        try {
            runOnGuiBlocking([] { throw std::runtime_error("lookup failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        runOnGui([&] { log.push_back("last"); });
        done = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return done && log.size() == 3; }));
    worker.join();
    EXPECT_EQ(caught, "lookup failed");
    EXPECT_EQ(log, (std::vector<std::string> {"first", "blocking on gui", "last"}));

    // A step that hands over again, as a flood of reports does: each call runs one round only.
    int rounds = 0;
    std::function<void()> again = [&] {
        ++rounds;
        std::thread([&] { runOnGui(again); }).join();
    };
    std::thread([&] { runOnGui(again); }).join();
    runPendingGuiSteps();
    EXPECT_EQ(rounds, 1);
    runPendingGuiSteps();
    EXPECT_EQ(rounds, 2);
    // The event loop goes on with them; the test lets them stop.
    again = [&] { ++rounds; };
    processEventsFor(20);
}

// A worker that hands over faster than the GUI thread runs the steps must not starve the event
// loop: a timer still fires while the flood goes on, and every step still runs, in order.
TEST(GuiThread, FloodOfHandOversLeavesTheEventLoopServingOtherEvents)
{
    std::atomic<bool> stop {false};
    std::atomic<int> handed {0};
    std::atomic<int> applied {0};
    bool inOrder = true;
    std::atomic<bool> floodEnded {false};
    std::thread flood([&] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!stop && std::chrono::steady_clock::now() < end) {
            if (handed - applied > 200) {
                std::this_thread::yield();
                continue;
            }
            const int n = handed++;
            runOnGui([&, n] {
                inOrder = inOrder && applied == n;
                ++applied;
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            });
        }
        floodEnded = true;
    });
    bool fired = false;
    bool floodGoingOn = false;
    QTimer::singleShot(50, [&] {
        fired = true;
        floodGoingOn = !floodEnded;
        stop = true;
    });
    EXPECT_TRUE(processEventsUntil([&] { return fired; }));
    EXPECT_TRUE(floodGoingOn) << "the timer waited for the flood to end";
    flood.join();
    ASSERT_TRUE(processEventsUntil([&] { return applied == handed; }));
    EXPECT_EQ(applied, handed);
    EXPECT_TRUE(inOrder);
}

} // namespace
