#pragma once

// The job model: the one way the station starts device work, cancels it and hands its results to
// the GUI thread.
//
// Start: Jobs::start runs the work on a worker thread of its own and returns at once.
// Cancel: JobRef::cancel or Jobs::cancelAll. The work's token is in force on its thread, so every
//   network wait of the protocol layer ends at once (sockets are closed, nothing is waited for)
//   and the work returns soon after; it may also look at Job::cancelled between steps of its own.
// Deliver: the work hands each result to the GUI thread as a step (Job::post), stamped with the
//   generation of the data it belongs to: the device list, one device in it, the device a window
//   shows. On the GUI thread a step runs only while its stamp is current and its owner exists;
//   otherwise it is dropped, here and nowhere else. Steps run in the order posted, and steps that
//   were posted before a cancel still run (what was read before Stop is kept).
// End: once the work has returned and after every step it posted, the end step tells the owner
//   that the job is over, with whether it was cancelled (dropped like a step when its stamp has
//   passed or its owner has gone). An end that must always run (buttons to enable again) goes
//   with a job started without a stamp, whose steps carry their own stamps.
//
// The GUI thread never waits for a job. An owner that goes (Jobs destroyed) cancels its jobs and
// drops their steps and ends; the workers finish on their own. The work therefore keeps what it
// needs by value (addresses, communities, a copy of a list) and never touches a window or anything
// an owner may destroy; it reaches the GUI only through post.
//
// Long-lived services (the trap pipeline, the mail worker) are jobs that run until cancelled.

#include "protocol/CancelToken.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class Stamp;
class GenerationView;

// The generation of some data, the whole of it or one key within it (an address in the device
// list). Taking a stamp is allowed on any thread; advancing happens on the GUI thread.
class Generation {
public:
    Generation();
    // Every stamp taken from it passes.
    ~Generation();
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    // The current generation of the whole data, or of one key.
    Stamp stamp() const;
    Stamp stamp(const QString& key) const;
    // A new generation of the whole data: every stamp taken so far passes.
    void advance();
    // A new generation of one key: the stamps of that key taken so far pass; others stay current.
    void advance(const QString& key);
    // For a worker that stamps its results as it goes (each probe of a scan when it starts).
    GenerationView view() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

// A copyable handle that takes stamps of a generation on any thread; it may outlive the
// Generation, whose stamps have then passed.
class GenerationView {
public:
    GenerationView() = default;
    Stamp stamp() const;
    Stamp stamp(const QString& key) const;

private:
    friend class Generation;
    std::shared_ptr<const Generation::State> state_;
};

class Stamp {
public:
    // Belongs to nothing that changes: always current.
    Stamp() = default;
    // Any thread (a worker may skip work whose results would be dropped).
    bool current() const;

private:
    friend class GenerationView;
    std::shared_ptr<const Generation::State> state_;
    std::uint64_t taken_ = 0;
    QString key_;
    bool keyed_ = false;
};

// What the work sees of its job, on the worker.
class Job {
public:
    const CancelToken& token() const { return token_; }
    bool cancelled() const { return token_.cancelled(); }
    // The stamp the job was started with.
    const Stamp& stamp() const { return stamp_; }
    // Hands a step to the GUI thread and returns at once: stamped with the job's stamp, or with
    // the one given (a step about one device of a list).
    void post(std::function<void()> step) const;
    void post(const Stamp& stamp, std::function<void()> step) const;

    struct Owner;

private:
    friend class Jobs;
    Job(std::shared_ptr<Owner> owner, CancelToken token, Stamp stamp)
        : owner_(std::move(owner)), token_(std::move(token)), stamp_(std::move(stamp))
    {
    }
    std::shared_ptr<Owner> owner_;
    CancelToken token_;
    Stamp stamp_;
};

// A handle on one job, for its owner (GUI thread); an empty handle refers to nothing.
class JobRef {
public:
    JobRef() = default;
    void cancel() const;
    // Started and its end has not run yet.
    bool running() const;
    explicit operator bool() const { return running(); }

    struct State;

private:
    friend class Jobs;
    explicit JobRef(std::weak_ptr<State> state) : state_(std::move(state)) {}
    std::weak_ptr<State> state_;
};

// The jobs of one owner: a window, a dialog, a subsystem (GUI thread).
class Jobs {
public:
    using Work = std::function<void(Job& job)>;
    using End = std::function<void(bool cancelled)>;

    Jobs();
    // Cancels every job; none of their steps or ends runs afterwards. Waits for nothing.
    ~Jobs();
    Jobs(const Jobs&) = delete;
    Jobs& operator=(const Jobs&) = delete;

    // Runs `work` on a worker thread of its own; `end` runs on the GUI thread when the job is over.
    JobRef start(Work work, End end = {}, Stamp stamp = {});
    void cancelAll();
    // Jobs whose end has not run yet.
    int running() const;
    bool busy() const { return running() > 0; }
    // Workers of any owner in the process whose work has not returned yet (tests that start the
    // next station only once the last one's sockets are closed).
    static int workersAlive();

private:
    std::shared_ptr<Job::Owner> owner_;
};
