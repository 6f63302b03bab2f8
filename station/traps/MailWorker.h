#pragma once

#include "core/Job.h"
#include "traps/SmtpMailer.h"

#include <functional>
#include <memory>

// The station's mail worker, a service run as a job: sends the notification mails and the test
// mail one at a time, in the order queued, each within the mailer's overall time-out, so a stalled
// or refusing server never holds the GUI thread or the trap intake. Each outcome is handed to the
// GUI thread as a step of the job.
class MailWorker {
public:
    // Runs on the GUI thread with the outcome: an empty text when the mail was sent, else the error.
    using Done = std::function<void(const QString& error)>;

    // Mails waiting beyond this many are not queued but fail at once (memory stays bounded while a
    // server stalls during a trap storm).
    static constexpr std::size_t maxWaiting = 1000;

    MailWorker();
    // As requestStop.
    ~MailWorker();
    MailWorker(const MailWorker&) = delete;
    MailWorker& operator=(const MailWorker&) = delete;

    void start();
    // Queues a mail (any thread); `first` puts it before the mails already waiting (the operator's
    // test mail).
    void post(MailMessage mail, Done done, bool first = false);
    // No mail waiting or being sent.
    bool idle() const;
    // The mail being sent is abandoned within about a second, waiting mails are dropped, and no
    // outcome is handed over any more.
    void requestStop();
    bool stopped() const;
    // The overall time-out per mail (tests shorten it).
    void setTimeoutMs(int ms);

    struct Queue;

private:
    std::shared_ptr<Queue> queue_;
    Jobs jobs_;
};

// The station's one mail worker while the station runs (nullptr before its start and after its
// close), started and stopped with the trap receiver. GUI thread, like the calls below.
MailWorker* stationMailWorker();
void startStationMailWorker();
void stopStationMailWorker();

// Shows a failed mail in an error box, one box at a time: failures while a box is open are counted
// and the next box says how many mails failed meanwhile. GUI thread only.
void showMailFailure(const QString& error);
