#include "core/GuiThread.h"
#include "core/Job.h"
#include "core/LocalTime.h"
#include "traps/NotificationMail.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"

#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Dates traps and writes their mails, handing them to the GUI thread in batches of 50.
struct MailBodies {
    std::atomic<int> bodies {0};
    std::vector<std::shared_ptr<std::vector<std::unique_ptr<TrapObject>>>> listed; // GUI thread

    void run(const Job& job, int count)
    {
        std::vector<std::unique_ptr<TrapObject>> batch;
        for (int i = 0; i < count; ++i) {
            auto trap = std::make_unique<TrapObject>();
            trap->host = QStringLiteral("10.0.0.5");
            trap->genTrap = QStringLiteral("2");
            trap->timeTicks = i;
            trap->setArrival(QDateTime::currentMSecsSinceEpoch());
            bodies += trapMailBody(*trap).size() > 0;
            batch.push_back(std::move(trap));
            if (batch.size() == 50 || i == count - 1) {
                job.post([this, b = std::make_shared<decltype(batch)>(std::move(batch))] { listed.push_back(b); });
                batch.clear();
            }
        }
    }
};

} // namespace

// The decoder dates traps and writes their mails while the GUI thread lists and shows earlier ones:
// every local-time conversion on either side goes through the same serialised path, which
// ThreadSanitizer checks here (a worker reaching Qt's own local-time conversions would show as a
// race on the C library's zone state).
TEST(TrapTimeTexts, MailsOnAWorkerBesideListingOnTheGuiThread)
{
    constexpr int count = 20000;
    TrapListModel list;
    MailBodies worker;
    Jobs jobs;
    jobs.start([&](Job& job) { worker.run(job, count); });
    int rows = 0;
    while (jobs.busy() || !worker.listed.empty()) {
        runPendingGuiSteps();
        for (auto& batch : worker.listed) {
            rows += int(batch->size());
            list.append(*batch);
        }
        worker.listed.clear();
        // What the details dialog and a save do with a listed row, while the worker goes on.
        (void)longTimeText(currentLocalTime());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(worker.bodies.load(), count);
    EXPECT_EQ(rows, count);
    EXPECT_EQ(list.trapCount(), count);
    const std::optional<TrapObject> last = list.trap(count - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(list.index(count - 1, 3).data().toString(), last->timeText);
    EXPECT_FALSE(last->timeText.isEmpty());
}
