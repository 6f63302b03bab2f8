#pragma once

// Device work of a window that must not hold up the GUI thread: each job runs on a worker thread
// of its own and then hands one closing step to the GUI thread. The owner may ask its jobs to stop
// (honoured between requests) and, when it goes, waits for them; a closing step never runs after
// its owner has started to go.

#include "core/GuiThread.h"

#include <functional>
#include <memory>
#include <vector>

class DeviceJobs {
public:
    DeviceJobs();
    DeviceJobs(const DeviceJobs&) = delete;
    DeviceJobs& operator=(const DeviceJobs&) = delete;
    ~DeviceJobs();

    // Runs work(job) on a new worker thread, then done() on the GUI thread. The job stays valid
    // until done has run; work may look at job.isInterruptionRequested() between requests.
    WorkerThread* start(std::function<void(const WorkerThread& job)> work, std::function<void()> done);

    // Some job has not finished yet.
    bool busy() const { return !jobs_.empty(); }
    // Asks every running job to stop after its request in flight; returns at once.
    void stopAll();
    // Asks every job to stop and waits for their ends; their closing steps do not run.
    void closeAll();

private:
    class Job;
    void finished(Job* job);

    std::vector<std::unique_ptr<Job>> jobs_;
    bool closing_ = false;
};
