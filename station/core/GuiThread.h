#pragma once

#include <functional>

// Hands work to the GUI thread. Steps handed over from one thread run in the order handed over.

// Queues the step and returns at once (runs it directly when called on the GUI thread).
void runOnGui(std::function<void()> step);

// Runs the step on the GUI thread and waits for its end. The GUI thread must keep serving
// such steps while it waits for a worker (see waitForThread).
void runOnGuiBlocking(std::function<void()> step);

bool onGuiThread();

class QThread;
// Waits on the GUI thread until the thread has ended, still running the steps that workers
// hand over meanwhile, so a worker blocked in runOnGuiBlocking can finish.
void waitForThread(QThread* thread);
