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

class LambdaThread : public WorkerThread {
public:
    explicit LambdaThread(std::function<void()> work)
        : work_(std::move(work))
    {
    }
    void Execute() override { work_(); }

private:
    std::function<void()> work_;
};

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

// waitForThread serves a worker's blocking steps while it waits, and when it returns the steps the
// worker handed over before its end have run, in order; a failure in a blocking step reaches the
// worker.
TEST(GuiThread, WaitForThreadServesBlockingStepsAndAppliesTheThreadsLastSteps)
{
    std::vector<std::string> log; // GUI thread only, or after the worker's end
    std::string caught;
    LambdaThread worker([&] {
        runOnGui([&] { log.push_back("first"); });
        runOnGuiBlocking([&] { log.push_back(onGuiThread() ? "blocking on gui" : "blocking elsewhere"); });
        try {
            runOnGuiBlocking([] { throw std::runtime_error("lookup failed"); });
        } catch (const std::runtime_error& e) {
            caught = e.what();
        }
        for (int i = 0; i < 100; ++i)
            runOnGui([&log, i] { log.push_back("last " + std::to_string(i)); });
    });
    worker.start();
    // No event loop runs here: only waitForThread can run the worker's steps.
    waitForThread(&worker);

    EXPECT_TRUE(worker.hasEnded());
    EXPECT_EQ(caught, "lookup failed");
    ASSERT_EQ(log.size(), 102u);
    EXPECT_EQ(log[0], "first");
    EXPECT_EQ(log[1], "blocking on gui");
    EXPECT_EQ(log[2], "last 0");
    EXPECT_EQ(log[101], "last 99");
}

// waitEnded waits for a worker's end without running its steps, which the event loop runs later;
// a thread that never started is not waited for.
TEST(GuiThread, WaitEndedLeavesHandedOverStepsToTheEventLoop)
{
    int value = 0;
    int applied = 0;
    LambdaThread worker([&] {
        value = 42; // read by the GUI thread after the end
        runOnGui([&] { ++applied; });
    });
    EXPECT_FALSE(worker.hasEnded());
    worker.start();
    worker.waitEnded();
    EXPECT_TRUE(worker.hasEnded());
    EXPECT_EQ(value, 42);
    EXPECT_EQ(applied, 0);
    ASSERT_TRUE(processEventsUntil([&] { return applied == 1; }));

    LambdaThread idle([] {});
    idle.waitEnded();
    waitForThread(&idle);
    EXPECT_FALSE(idle.hasEnded());
}

// A worker that hands over faster than the GUI thread runs the steps must not starve the event
// loop: a timer still fires while the flood goes on, and every step still runs, in order.
TEST(GuiThread, FloodOfHandOversLeavesTheEventLoopServingOtherEvents)
{
    std::atomic<bool> stop {false};
    std::atomic<int> handed {0};
    std::atomic<int> applied {0};
    bool inOrder = true;
    LambdaThread flood([&] {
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
    });
    bool fired = false;
    bool floodGoingOn = false;
    QTimer::singleShot(50, [&] {
        fired = true;
        floodGoingOn = !flood.hasEnded();
        stop = true;
    });
    flood.start();
    EXPECT_TRUE(processEventsUntil([&] { return fired; }));
    EXPECT_TRUE(floodGoingOn) << "the timer waited for the flood to end";
    waitForThread(&flood);
    EXPECT_EQ(applied, handed);
    EXPECT_TRUE(inOrder);
}

} // namespace
