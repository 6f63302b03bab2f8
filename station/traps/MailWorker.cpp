/*
 * Sends mails one at a time on a background job, so that post() does not wait for a transfer.
 * post() puts a mail and its callback into a bounded queue; the job takes them out, sends, and
 * posts the callback with an error text, empty on success. The deques and flags shared with the
 * job are kept under one mutex. A stop is final: what still waits is dropped without its callback.
 * One station-wide worker and the boxes that show failures complete it.
 */
#include "traps/MailWorker.h"

#include "core/Prompts.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stop_token>

struct MailWorker::Queue {
    struct Entry {
        MailMessage mail;
        Done done;
    };
    SmtpMailer mailer;
    mutable std::mutex mutex;
    std::condition_variable_any wake;
    std::deque<Entry> waiting;  // guarded by mutex
    std::deque<Done> refused;   // mails refused at once, their outcomes still to hand over; guarded by mutex
    bool sending = false;       // guarded by mutex
    bool stopped = false;       // guarded by mutex
    std::atomic<int> timeoutMs {SmtpMailer::overallTimeoutMs};

    void run(const Job& job)
    {
        // libcurl looks at this flag while it transfers.
        std::atomic<bool> cancel {false};
        // Declared after the flag it sets, so it is unregistered before the flag is destroyed. If
        // the stop was requested earlier, the callback runs at once.
        const std::stop_callback onCancel(job.token().stopToken(), [&cancel] { cancel = true; });
        for (;;) {
            Entry entry;
            bool refusal = false;
            {
                std::unique_lock lock(mutex);
                // Cleared only after the last send's outcome was posted, so idle() stays false
                // until then.
                sending = false;
                wake.wait(lock, job.token().stopToken(), [this] { return !waiting.empty() || !refused.empty(); });
                if (job.cancelled())
                    return;
                // Refusals go first: they need no transfer and would otherwise wait behind a full
                // queue.
                if (!refused.empty()) {
                    entry.done = std::move(refused.front());
                    refused.pop_front();
                    refusal = true;
                } else {
                    entry = std::move(waiting.front());
                    waiting.pop_front();
                    sending = true;
                }
            }
            QString error;
            if (refusal) {
                error = QStringLiteral("Mail not sent: %1 mails are waiting for the mail server already").arg(maxWaiting);
            } else {
                try {
                    mailer.send(entry.mail, timeoutMs, &cancel);
                } catch (const std::exception& e) {
                    error = QString::fromStdString(e.what());
                    // An empty text stands for success, so an exception without a message needs
                    // one of its own.
                    if (error.isEmpty())
                        error = QStringLiteral("The mail could not be sent");
                }
            }
            if (job.cancelled())
                return;
            job.post([done = std::move(entry.done), error] { done(error); });
        }
    }
};

MailWorker::MailWorker() : queue_(std::make_shared<Queue>()) {}

MailWorker::~MailWorker()
{
    requestStop();
}

void MailWorker::start()
{
    // The job holds its own reference, so the queue outlives the worker while a send is still
    // under way.
    jobs_.start([queue = queue_](Job& job) { queue->run(job); });
}

void MailWorker::post(MailMessage mail, Done done, bool first)
{
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopped)
            return;
        // A full queue refuses a mail even with `first`, which otherwise overtakes the waiting
        // mails but not the one being sent.
        if (queue_->waiting.size() < maxWaiting) {
            Queue::Entry entry {std::move(mail), std::move(done)};
            if (first)
                queue_->waiting.push_front(std::move(entry));
            else
                queue_->waiting.push_back(std::move(entry));
        } else {
            queue_->refused.push_back(std::move(done));
        }
    }
    queue_->wake.notify_one();
}

bool MailWorker::idle() const
{
    std::lock_guard lock(queue_->mutex);
    return queue_->waiting.empty() && queue_->refused.empty() && !queue_->sending;
}

void MailWorker::requestStop()
{
    {
        std::lock_guard lock(queue_->mutex);
        // Set under the same lock as the clearing: a concurrent post() either has its entry
        // cleared here or finds the flag and returns.
        queue_->stopped = true;
        queue_->waiting.clear();
        queue_->refused.clear();
    }
    jobs_.cancelAll();
}

bool MailWorker::stopped() const
{
    std::lock_guard lock(queue_->mutex);
    return queue_->stopped;
}

void MailWorker::setTimeoutMs(int ms)
{
    queue_->timeoutMs = ms;
}

namespace {
std::unique_ptr<MailWorker> mailWorker;

// The failure boxes: one open at a time; failures meanwhile are counted for the next box.
struct FailureBoxes {
    bool open = false;
    int failedMeanwhile = 0;
    QString lastError;
};
FailureBoxes failureBoxes;
} // namespace

MailWorker* stationMailWorker()
{
    return mailWorker.get();
}

void startStationMailWorker()
{
    stopStationMailWorker();
    failureBoxes = {};
    mailWorker = std::make_unique<MailWorker>();
    mailWorker->start();
}

void stopStationMailWorker()
{
    // Cancelled, not waited for: its job lets the mail under way go.
    mailWorker.reset();
}

void showMailFailure(const QString& error)
{
    // Nothing is shown any more once the station closes.
    if (!mailWorker || mailWorker->stopped())
        return;
    FailureBoxes& boxes = failureBoxes;
    if (boxes.open) {
        ++boxes.failedMeanwhile;
        boxes.lastError = error;
        return;
    }
    boxes.open = true;
    QString text = error;
    for (;;) {
        prompts().error(text);
        if (boxes.failedMeanwhile == 0)
            break;
        // After three failures behind an open box, the next one says 3 and quotes the third error.
        // The count is zeroed before that box opens, so failures during it lead to another round.
        text = QStringLiteral("%1 more mails failed while the previous message was shown. The last error: %2")
                   .arg(boxes.failedMeanwhile)
                   .arg(boxes.lastError);
        boxes.failedMeanwhile = 0;
    }
    boxes.open = false;
}
