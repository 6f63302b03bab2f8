#pragma once

#include <functional>

// Hands work to the GUI thread. Every step handed over from any thread goes into one queue and runs
// in the order handed over, so the steps of one thread keep their order. The queue is guarded by a
// std::mutex and the GUI thread is woken through an event descriptor watched by its event loop:
// nothing a worker hands over passes through Qt's cross-thread event queue.

// Queues the step and returns at once (runs it directly when called on the GUI thread).
void runOnGui(std::function<void()> step);

// Runs the step on the GUI thread and waits for its end; a failure escaping the step is thrown
// again to the caller. Nothing on the GUI thread waits for a worker, so the two never wait on
// each other; a worker still waiting when the application goes gives up.
void runOnGuiBlocking(std::function<void()> step);

bool onGuiThread();

// Runs the steps queued so far (GUI thread only); steps they hand over, or that workers hand over
// meanwhile, wait for the next call or the event loop, so a call always ends.
void runPendingGuiSteps();
