#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

// Hands work to the GUI thread. Every step handed over from any thread goes into one queue and runs
// in the order handed over, so the steps of one thread keep their order. The queue is guarded by a
// std::mutex and the GUI thread is woken through an event descriptor watched by its event loop:
// nothing a worker hands over passes through Qt's cross-thread event queue.

// Queues the step and returns at once (runs it directly when called on the GUI thread).
void runOnGui(std::function<void()> step);

// Runs the step on the GUI thread and waits for its end; a failure escaping the step is thrown
// again to the caller. The GUI thread keeps serving such steps while it waits for a worker (see
// waitForThread).
void runOnGuiBlocking(std::function<void()> step);

bool onGuiThread();

// Runs every step handed over so far, and those handed over while they run (GUI thread only).
void runPendingGuiSteps();

// A worker thread of the station: Execute runs on a thread of its own (a std::thread, so starting
// and joining it are plain pthread operations). Its end is signalled through the same lock as the
// hand-over queue, so whoever waits for the end sees everything the worker did.
class WorkerThread : public QObject {
    Q_OBJECT
public:
    ~WorkerThread() override;

    virtual void Execute() = 0;

    // Starts Execute on a new thread; once only.
    void start();
    // Started and Execute has not returned yet.
    bool isRunning() const;
    // True once Execute has returned.
    bool hasEnded() const;
    // Waits until Execute has returned and joins the thread; returns at once for a thread never
    // started. Not for a thread that may be waiting for the GUI thread when called on the GUI
    // thread (use waitForThread).
    void waitEnded();

    void requestInterruption() { interruptionRequested_ = true; }
    bool isInterruptionRequested() const { return interruptionRequested_; }

private:
    friend void waitForThread(WorkerThread* thread);
    void join();

    std::thread thread_;             // started and joined by the thread that owns the object
    std::atomic<bool> interruptionRequested_ {false};
    bool started_ = false;           // guarded by the hand-over lock
    bool ended_ = false;             // guarded by the hand-over lock
};

// Waits on the GUI thread until the thread has ended, still running the steps that workers hand
// over meanwhile, so a worker blocked in runOnGuiBlocking can finish. The steps the thread handed
// over before its end have run when this returns.
void waitForThread(WorkerThread* thread);
