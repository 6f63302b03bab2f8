#include "core/GuiThread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The queue of steps for the GUI thread and everything waited for through its lock.
struct HandOver {
    std::mutex mutex;
    // Signalled when a blocking step has run or the application has gone.
    std::condition_variable changed;
    std::deque<std::function<void()>> steps;
    // Readable while steps wait, so the GUI thread's event loop wakes up. Never closed: a worker may
    // still write to it at the very end of the run.
    int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool wakeArmed = false; // wakeFd holds a count
    bool alive = false;     // an application serves the queue

    // Both with the lock held: the descriptor is readable exactly while steps wait.
    void arm()
    {
        if (wakeArmed)
            return;
        const std::uint64_t one = 1;
        wakeArmed = ::write(wakeFd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
    }
    void disarm()
    {
        if (!wakeArmed)
            return;
        std::uint64_t count = 0;
        (void)!::read(wakeFd, &count, sizeof count);
        wakeArmed = false;
    }
};

// Never destroyed: workers that outlive the windows (their jobs cancelled at the close) may still
// hand over while the process ends.
HandOver& handOver()
{
    static HandOver* h = new HandOver;
    return *h;
}

std::atomic<std::thread::id> guiThreadId {};
std::atomic<bool> guiAlive {false};
QSocketNotifier* wakeNotifier = nullptr; // GUI thread only

// The event loop's share: the steps queued when it looks, not those handed over meanwhile, so
// workers that keep handing over (a scan of many fast answers) never starve input and painting.
// The descriptor stays readable while steps wait, and the loop comes back for them.
void runQueuedGuiSteps()
{
    HandOver& h = handOver();
    std::size_t count = 0;
    {
        std::lock_guard lock(h.mutex);
        count = h.steps.size();
    }
    for (; count > 0; --count) {
        std::function<void()> step;
        {
            std::lock_guard lock(h.mutex);
            if (h.steps.empty())
                break;
            step = std::move(h.steps.front());
            h.steps.pop_front();
        }
        step();
    }
    std::lock_guard lock(h.mutex);
    if (h.steps.empty())
        h.disarm();
}

void watchWakeFd()
{
    if (wakeNotifier || !guiAlive || !QAbstractEventDispatcher::instance())
        return;
    wakeNotifier = new QSocketNotifier(handOver().wakeFd, QSocketNotifier::Read);
    QObject::connect(wakeNotifier, &QSocketNotifier::activated, [] { runQueuedGuiSteps(); });
}

void detachFromApplication()
{
    HandOver& h = handOver();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(h.mutex);
        h.alive = false;
        guiAlive = false;
        dropped.swap(h.steps);
        h.disarm();
    }
    // A worker waiting for a blocking step that will never run gives up.
    h.changed.notify_all();
    delete wakeNotifier;
    wakeNotifier = nullptr;
}

// Runs on the GUI thread while the application object is being built.
void attachToApplication()
{
    HandOver& h = handOver();
    guiThreadId = std::this_thread::get_id();
    {
        std::lock_guard lock(h.mutex);
        h.alive = true;
        guiAlive = true;
    }
    qAddPostRoutine(detachFromApplication);
    // The event dispatcher may not exist yet; then the notifier is made by the first event loop.
    if (QAbstractEventDispatcher::instance())
        watchWakeFd();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { watchWakeFd(); }, Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(attachToApplication)

bool onGuiThread()
{
    return guiAlive.load() && std::this_thread::get_id() == guiThreadId.load();
}

void runOnGui(std::function<void()> step)
{
    if (onGuiThread()) {
        step();
        return;
    }
    HandOver& h = handOver();
    {
        std::lock_guard lock(h.mutex);
        if (!h.alive)
            return;
        h.steps.push_back(std::move(step));
        h.arm();
    }
}

void runOnGuiBlocking(std::function<void()> step)
{
    if (onGuiThread()) {
        step();
        return;
    }
    HandOver& h = handOver();
    bool done = false;
    std::exception_ptr failure;
    std::unique_lock lock(h.mutex);
    if (!h.alive)
        return;
    h.steps.push_back([&] {
        std::exception_ptr caught;
        try {
            step();
        } catch (...) {
            caught = std::current_exception();
        }
        {
            // Moved, so that the worker holds the only reference to the failure.
            std::lock_guard doneLock(h.mutex);
            failure = std::move(caught);
            done = true;
        }
        h.changed.notify_all();
    });
    h.arm();
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return done || !h.alive; });
    lock.unlock();
    if (failure)
        std::rethrow_exception(failure);
}

void runPendingGuiSteps()
{
    if (!onGuiThread())
        return;
    watchWakeFd();
    runQueuedGuiSteps();
}

#if defined(__SANITIZE_THREAD__)
#define VIREO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIREO_THREAD_SANITIZER 1
#endif
#endif

#ifdef VIREO_THREAD_SANITIZER
// ThreadSanitizer builds: Debian's Qt and GLib are not instrumented and synchronise their own
// threads (Qt's thread pool, which the raster paint engine uses to fill large areas in parallel,
// and the event dispatcher each of them runs) through futexes that the sanitizer cannot see, so
// their internal allocations, copies and locks would be reported as races between those threads.
// The entries below only stop tracking the memory and lock functions these libraries call
// themselves; every access made by the station's own code, including code called back from Qt, is
// still checked, and a hand-over that relied on Qt's queues would still be reported. The station's
// own threads and hand-overs use std::thread, std::mutex and std::condition_variable only.
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n";
}
#endif
