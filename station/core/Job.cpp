/*
 * Runs work on detached threads and brings its steps and its end back to the GUI thread, where
 * they are dropped if the Jobs object has gone or their stamp has expired. Each worker shares the
 * Owner and its JobRef::State, so neither depends on the Jobs object's lifetime. A stamp records
 * the generation's count, and an advance raises the bar that count is compared with.
 */
#include "core/Job.h"

#include "core/Guard.h"
#include "core/GuiThread.h"

#include <QHash>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct Generation::State {
    // Stamps carry the count when taken; an advance moves the bar below which they have passed.
    std::atomic<std::uint64_t> count {1};
    mutable std::mutex mutex;
    std::uint64_t passedBelow = 0;          // guarded by mutex
    QHash<QString, std::uint64_t> keyBelow; // guarded by mutex

    bool current(std::uint64_t taken, const QString* key) const
    {
        std::lock_guard lock(mutex);
        if (taken < passedBelow)
            return false;
        // A stamp without a key is held only to the common bar; advancing a single key does not
        // touch it.
        if (!key)
            return true;
        const auto it = keyBelow.constFind(*key);
        return it == keyBelow.constEnd() || taken >= *it;
    }
};

struct Job::Owner {
    bool alive = true;                                     // GUI thread
    std::vector<std::shared_ptr<JobRef::State>> running;  // GUI thread
};

struct JobRef::State {
    CancelSource source;
    bool ended = false; // GUI thread
};

Generation::Generation() : state_(std::make_shared<State>()) {}

// Stamps and views may keep the state alive after this object, so the bar goes to the maximum and
// their stamps stop being current.
Generation::~Generation()
{
    std::lock_guard lock(state_->mutex);
    state_->passedBelow = std::numeric_limits<std::uint64_t>::max();
}

Stamp Generation::stamp() const
{
    return view().stamp();
}

Stamp Generation::stamp(const QString& key) const
{
    return view().stamp(key);
}

GenerationView Generation::view() const
{
    GenerationView v;
    v.state_ = state_;
    return v;
}

Stamp GenerationView::stamp() const
{
    Stamp s;
    // A view with no generation gives a stamp without state, which current() accepts.
    if (!state_)
        return s;
    s.state_ = state_;
    s.taken_ = state_->count.load();
    return s;
}

Stamp GenerationView::stamp(const QString& key) const
{
    Stamp s = stamp();
    s.key_ = key;
    s.keyed_ = true;
    return s;
}

// A stamp taken at count 1 expires when this raises both count and bar to 2; one taken afterwards
// carries 2 and is current. The key bars can go, since none is above the new common bar.
void Generation::advance()
{
    std::lock_guard lock(state_->mutex);
    state_->passedBelow = ++state_->count;
    state_->keyBelow.clear();
}

void Generation::advance(const QString& key)
{
    std::lock_guard lock(state_->mutex);
    state_->keyBelow.insert(key, ++state_->count);
}

bool Stamp::current() const
{
    return !state_ || state_->current(taken_, keyed_ ? &key_ : nullptr);
}

void Job::post(std::function<void()> step) const
{
    post(stamp_, std::move(step));
}

void Job::post(const Stamp& stamp, std::function<void()> step) const
{
    runOnGui([owner = owner_, stamp, step = std::move(step)] {
        // Checked when the step runs, not when it is posted, so a step already queued is still
        // dropped if its generation advances meanwhile.
        if (owner->alive && stamp.current())
            runGuarded(step);
    });
}

void JobRef::cancel() const
{
    if (const auto s = state_.lock())
        s->source.cancel();
}

bool JobRef::running() const
{
    const auto s = state_.lock();
    return s && !s->ended;
}

namespace {
std::atomic<int> workers {0};
} // namespace

Jobs::Jobs() : owner_(std::make_shared<Job::Owner>()) {}

int Jobs::workersAlive()
{
    return workers.load();
}

// Does not wait for the workers. They are asked to cancel, and steps that arrive later find alive
// false and do nothing.
Jobs::~Jobs()
{
    owner_->alive = false;
    cancelAll();
    owner_->running.clear();
}

JobRef Jobs::start(Work work, End end, Stamp stamp)
{
    auto state = std::make_shared<JobRef::State>();
    // Counted before the thread exists; the Count object travels with the closure, so the number
    // also drops again if the thread cannot be created.
    ++workers;
    struct Count {
        ~Count() { --workers; }
    };
    auto count = std::make_unique<Count>();
    std::thread worker([owner = owner_, state, work = std::move(work), end = std::move(end), stamp,
                        count = std::move(count)]() mutable {
        ::pthread_setname_np(::pthread_self(), "vireo-job");
        Job job(owner, state->source.token(), stamp);
        std::string failure;
        {
            CancelScope scope(job.token());
            try {
                work(job);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "Unknown error";
            }
        }
        // A failure that escapes the work reaches the default error box, as one of a GUI handler.
        if (!failure.empty())
            job.post([failure] { throw std::runtime_error(failure); });
        // Read once here, so end is not told of a cancel that comes after the work has returned.
        const bool cancelled = job.cancelled();
        // Nothing of the work is needed any more; the end step holds only what it uses.
        work = nullptr;
        runOnGui([owner = std::move(owner), state = std::move(state), end = std::move(end), stamp, cancelled] {
            state->ended = true;
            std::erase(owner->running, state);
            if (owner->alive && end && stamp.current())
                runGuarded([&] { end(cancelled); });
        });
        // Comes after the hand-over, so a worker no longer counted has already passed on its end
        // step.
        count.reset();
    });
    worker.detach();
    // The end step that erases this entry runs on the GUI thread, as this call does, so it cannot
    // come before the push however short the work is.
    owner_->running.push_back(state);
    return JobRef(state);
}

void Jobs::cancelAll()
{
    for (const auto& s : owner_->running)
        s->source.cancel();
}

int Jobs::running() const
{
    return static_cast<int>(owner_->running.size());
}
