#include "traps/MailWorker.h"

#include "core/Prompts.h"

#include <exception>
#include <memory>

void MailWorker::post(MailMessage mail, Done done, bool first)
{
    {
        std::lock_guard lock(mutex_);
        if (!stop_ && waiting_.size() < maxWaiting) {
            Job job{std::move(mail), std::move(done)};
            if (first)
                waiting_.push_front(std::move(job));
            else
                waiting_.push_back(std::move(job));
            wake_.notify_one();
            return;
        }
    }
    if (stop_)
        return;
    runOnGui([done = std::move(done)] {
        done(QStringLiteral("Mail not sent: %1 mails are waiting for the mail server already").arg(maxWaiting));
    });
}

bool MailWorker::idle() const
{
    std::lock_guard lock(mutex_);
    return waiting_.empty() && !sending_;
}

void MailWorker::requestStop()
{
    requestInterruption();
    std::lock_guard lock(mutex_);
    stop_ = true;
    waiting_.clear();
    wake_.notify_all();
}

void MailWorker::Execute()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            sending_ = false;
            wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            if (stop_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
            sending_ = true;
        }
        QString error;
        try {
            mailer_.send(job.mail, timeoutMs_, &stop_);
        } catch (const std::exception& e) {
            error = QString::fromStdString(e.what());
            if (error.isEmpty())
                error = QStringLiteral("The mail could not be sent");
        }
        if (stop_)
            return;
        runOnGui([done = std::move(job.done), error] { done(error); });
    }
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
    if (!mailWorker)
        return;
    mailWorker->requestStop();
    // The worker hands over without waiting, so it ends within a second of the request.
    waitForThread(mailWorker.get());
    mailWorker.reset();
}

void showMailFailure(const QString& error)
{
    // Nothing is shown any more once the station closes.
    if (!mailWorker || mailWorker->isInterruptionRequested())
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
        text = QStringLiteral("%1 more mails failed while the previous message was shown. The last error: %2")
                   .arg(boxes.failedMeanwhile)
                   .arg(boxes.lastError);
        boxes.failedMeanwhile = 0;
    }
    boxes.open = false;
}
