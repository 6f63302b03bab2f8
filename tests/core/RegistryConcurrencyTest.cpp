#include "core/StationWindows.h"
#include "core/ListGrid.h"
#include "core/TMainForm.h"
#include "support/qt/StationFixture.h"

#include <mutex>
#include <thread>
#include <vector>

namespace {

using RegistryConcurrency = StationFixture;

// Eight threads report a thousand overlapping addresses each, while another reads rows as a polling
// pass does: every address gets exactly one row, in the order of its first report.
TEST_F(RegistryConcurrency, OverlappingReportsFromManyThreadsGiveOneRowPerAddress)
{
    constexpr int threads = 8;
    constexpr int perThread = 1000;
    // The order in which the reports are handed over, across all threads.
    std::mutex orderMutex;
    std::vector<QString> handedOver;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t, &orderMutex, &handedOver] {
            for (int i = 0; i < perThread; ++i) {
                const int n = (i + t * 125) % 1500;
                const QString ip = QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1);
                std::lock_guard lock(orderMutex);
                handedOver.push_back(ip);
                MainForm->addDevice(ip, i % 2 == 0, i % 2 == 1, QStringLiteral("unknown"), QStringLiteral("d%1").arg(n),
                                    QStringLiteral("public"), QStringLiteral("up"), QStringLiteral("unknown"));
            }
        });
    // Read rows concurrently the way a polling pass does.
    std::thread reader([] {
        for (int i = 0; i < 2000; ++i) {
            const int rows = MainForm->registry().rowCount();
            for (int r = 1; r < rows; r += 97)
                (void)MainForm->registry().recordAt(r);
        }
    });
    for (auto& w : workers)
        w.join();
    reader.join();
    processEvents();

    QStringList firstReports;
    QSet<QString> seen;
    for (const QString& ip : handedOver)
        if (!seen.contains(ip)) {
            seen.insert(ip);
            firstReports << ip;
        }
    const int expectedDevices = 1500;
    ASSERT_EQ(firstReports.size(), expectedDevices);
    EXPECT_EQ(MainForm->registry().deviceCount(), expectedDevices);
    EXPECT_EQ(MainForm->StringGrid->gridRowCount(), expectedDevices + 2);
    for (int r = 1; r <= expectedDevices; ++r) {
        const QString ip = MainForm->StringGrid->cellText(0, r);
        ASSERT_EQ(ip, firstReports[r - 1]) << "row " << r;
        EXPECT_EQ(MainForm->registry().recordAt(r)->IPstring, ip);
    }
    EXPECT_TRUE(MainForm->StringGrid->cellText(0, expectedDevices + 1).isEmpty());
}

} // namespace
