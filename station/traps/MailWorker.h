#pragma once

#include "core/GuiThread.h"
#include "traps/SmtpMailer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// The station's mail worker: sends the notification mails and the test mail one at a time, in the
// order queued, each within the mailer's overall time-out, so a stalled or refusing server never
// holds the GUI thread or the trap intake. Each outcome is handed to the GUI thread.
class MailWorker : public WorkerThread {
    Q_OBJECT
public:
    // Runs on the GUI thread with the outcome: an empty text when the mail was sent, else the error.
    using Done = std::function<void(const QString& error)>;

    // Mails waiting beyond this many are not queued but fail at once (memory stays bounded while a
    // server stalls during a trap storm).
    static constexpr std::size_t maxWaiting = 1000;

    // Queues a mail; `first` puts it before the mails already waiting (the operator's test mail).
    void post(MailMessage mail, Done done, bool first = false);
    // No mail waiting or being sent.
    bool idle() const;
    // Asks the worker to end: the mail being sent is abandoned within about a second, waiting
    // mails are dropped, and no outcome is handed over any more.
    void requestStop();
    // The overall time-out per mail (tests shorten it).
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }

    void Execute() override;

private:
    struct Job {
        MailMessage mail;
        Done done;
    };
    SmtpMailer mailer_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;  // guarded by mutex_
    bool sending_ = false;     // guarded by mutex_
    std::atomic<bool> stop_ {false};
    std::atomic<int> timeoutMs_ {SmtpMailer::overallTimeoutMs};
};

// The station's one mail worker while the station runs (nullptr before its start and after its
// close), started and stopped with the trap receiver. GUI thread, like the calls below.
MailWorker* stationMailWorker();
void startStationMailWorker();
void stopStationMailWorker();

// Shows a failed mail in an error box, one box at a time: failures while a box is open are counted
// and the next box says how many mails failed meanwhile. GUI thread only.
void showMailFailure(const QString& error);
