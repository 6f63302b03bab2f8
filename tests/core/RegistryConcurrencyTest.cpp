#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "support/qt/StationFixture.h"

#include <thread>
#include <vector>

namespace {

using RegistryConcurrency = StationFixture;

// Eight threads report a thousand overlapping addresses each while the GUI thread applies them:
// every address gets exactly one row, in the order of its first report.
TEST_F(RegistryConcurrency, OverlappingReportsFromManyThreadsGiveOneRowPerAddress)
{
    constexpr int threads = 8;
    constexpr int perThread = 1000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i) {
                const int n = (i + t * 125) % 1500;
                MainForm->addDevice(QStringLiteral("10.1.%1.%2").arg(n / 250).arg(n % 250 + 1), i % 2 == 0, i % 2 == 1,
                                    QStringLiteral("unknown"), QStringLiteral("d%1").arg(n), QStringLiteral("public"),
                                    QStringLiteral("up"), QStringLiteral("unknown"));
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

    const int expectedDevices = 1500;
    EXPECT_EQ(MainForm->registry().deviceCount(), expectedDevices);
    EXPECT_EQ(MainForm->StringGrid->gridRowCount(), expectedDevices + 2);
    QSet<QString> seen;
    for (int r = 1; r <= expectedDevices; ++r) {
        const QString ip = MainForm->StringGrid->cellText(0, r);
        EXPECT_FALSE(seen.contains(ip)) << ip.toStdString();
        seen.insert(ip);
        EXPECT_EQ(MainForm->registry().recordAt(r)->IPstring, ip);
    }
    EXPECT_TRUE(MainForm->StringGrid->cellText(0, expectedDevices + 1).isEmpty());
}

} // namespace
