#include "manage/DeviceJobs.h"

#include "core/Guard.h"

#include <algorithm>

class DeviceJobs::Job : public WorkerThread {
public:
    Job(DeviceJobs& owner, std::function<void(const WorkerThread&)> work, std::function<void()> done)
        : owner_(owner), work_(std::move(work)), done_(std::move(done))
    {
    }
    void Execute() override
    {
        work_(*this);
        // The last thing the thread does: the owner deletes the job in this step.
        runOnGui([owner = &owner_, job = this] { owner->finished(job); });
    }
    std::function<void()> done() { return std::move(done_); }

private:
    DeviceJobs& owner_;
    std::function<void(const WorkerThread&)> work_;
    std::function<void()> done_;
};

DeviceJobs::DeviceJobs() = default;

DeviceJobs::~DeviceJobs()
{
    closeAll();
}

WorkerThread* DeviceJobs::start(std::function<void(const WorkerThread&)> work, std::function<void()> done)
{
    jobs_.push_back(std::make_unique<Job>(*this, std::move(work), std::move(done)));
    Job* job = jobs_.back().get();
    job->start();
    return job;
}

void DeviceJobs::stopAll()
{
    for (const auto& job : jobs_)
        job->requestInterruption();
}

void DeviceJobs::closeAll()
{
    closing_ = true;
    stopAll();
    // Runs the steps the jobs hand over meanwhile; finished() leaves the list alone while closing.
    for (const auto& job : jobs_)
        waitForThread(job.get());
    jobs_.clear();
    closing_ = false;
}

void DeviceJobs::finished(Job* job)
{
    if (closing_)
        return;
    const auto it = std::find_if(jobs_.begin(), jobs_.end(), [job](const auto& j) { return j.get() == job; });
    if (it == jobs_.end())
        return;
    std::unique_ptr<Job> ended = std::move(*it);
    jobs_.erase(it);
    std::function<void()> done = ended->done();
    // Execute is returning; joining it here is short.
    waitForThread(ended.get());
    ended.reset();
    if (done)
        runGuarded(done);
}
