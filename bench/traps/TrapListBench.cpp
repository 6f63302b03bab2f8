// Trap list bench: what a long trap list costs the station, in one run.
//
// Memory: 100,000 traps listed as the trap list held them before (a string grid: four cell items
// per row and the row's TrapObject) and as it holds them now (compact records behind a table view),
// each in a fresh process of its own so neither inherits the other's heap, the grid shown and
// repainted after every batch. Reports the RSS each adds per 100,000 listed traps.
//
// Answer times with 1,000,000 listed: the whole station (in a private network namespace of its
// own; nothing is sent) lists 1,000,000 traps in batches of 1,000, as its receiver hands them over
// at 20,000/s; then, with the million listed, it goes on listing at 20,000/s while the time to
// answer an event posted from another thread is measured, the grid is scrolled to its end, its
// middle and its start, and the details of the last trap are opened by a double click.
//
//   trap_list_bench                 (everything above)
//   trap_list_bench memory grid|list <count>   (one memory figure; started by the bench itself)

#include "core/GuiThread.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "traps/TrapGrid.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"
#include "traps/TtrapInfoForm.h"
#include "StationBench.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <sched.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vireo::bench;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long long rssKb()
{
    return statusKb("VmRSS:");
}

// The trap of the trap load bench as the receiver lists it: link down from 10.10.10.5, its one
// binding named, the time-stamp numbering the traps.
std::unique_ptr<TrapObject> benchTrap(int i, qint64 arrival)
{
    auto t = std::make_unique<TrapObject>();
    t->host = QStringLiteral("10.10.10.5");
    t->port = 40000 + i % 20000;
    t->enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t->genTrap = QString::number(2);
    t->specTrap = QString::number(0);
    t->version = 0;
    t->timeTicks = i;
    t->community = QStringLiteral("public");
    t->mibOID << QStringLiteral("ifIndex.2");
    t->mibValue << QString::number(2);
    t->setArrival(arrival + i / 20);
    return t;
}

std::vector<std::unique_ptr<TrapObject>> batchOf(int first, int count, qint64 arrival)
{
    std::vector<std::unique_ptr<TrapObject>> batch;
    batch.reserve(static_cast<std::size_t>(count));
    for (int i = first; i < first + count; ++i)
        batch.push_back(benchTrap(i, arrival));
    return batch;
}

// The row of the string grid as the trap list kept it before: the row owned its TrapObject.
struct GridRow : GridObject {
    TrapObject trap;
};

// The former listing of a batch: four cell items per row, the record on the row.
void listInStringGrid(TStringGrid& grid, std::vector<std::unique_ptr<TrapObject>>& batch)
{
    grid.setUpdatesEnabled(false);
    int row = grid.gridRowCount() - 1;
    grid.setRowCount(grid.rowCount() + int(batch.size()));
    for (std::unique_ptr<TrapObject>& trap : batch) {
        auto kept = std::make_unique<GridRow>();
        kept->trap = std::move(*trap);
        const TrapObject& t = kept->trap;
        grid.setCellText(0, row, t.host);
        grid.setCellText(1, row, trapGridCodeText(t.genTrap, t.specTrap));
        grid.setCellText(2, row, t.mibOID.isEmpty() ? QString() : t.mibOID.first() + QStringLiteral(": ") + t.mibValue.first());
        grid.setCellText(3, row, t.timeText);
        grid.setObject(0, row, std::move(kept));
        ++row;
    }
    batch.clear();
    grid.setUpdatesEnabled(true);
}

// One memory figure: RSS added by `count` listed traps, in batches of 500 (10,000/s in 50 ms
// batches), the grid shown and repainted after each batch.
int memoryChild(const char* kind, int count)
{
    QApplication::processEvents();
    QWidget window;
    window.resize(650, 300);
    std::unique_ptr<TStringGrid> stringGrid;
    std::unique_ptr<TrapGrid> trapGrid;
    QAbstractItemView* view = nullptr;
    if (std::strcmp(kind, "grid") == 0) {
        stringGrid = std::make_unique<TStringGrid>(QStringLiteral("trapGrid"), 4, 150, &window);
        stringGrid->setGridRowCount(2);
        view = stringGrid.get();
    } else {
        trapGrid = std::make_unique<TrapGrid>(&window);
        view = trapGrid.get();
    }
    view->resize(620, 280);
    window.show();
    QApplication::processEvents();
    const long long before = rssKb();
    const qint64 arrival = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < count; i += 500) {
        auto batch = batchOf(i, 500, arrival);
        if (stringGrid)
            listInStringGrid(*stringGrid, batch);
        else
            trapGrid->traps().append(batch);
        view->viewport()->repaint();
        QApplication::processEvents();
    }
    const long long after = rssKb();
    std::printf("%.1f\n", (after - before) / 1024.0 * 100000.0 / count);
    return 0;
}

// Runs this program again in memory mode; returns its figure.
double memoryFigure(const char* kind, int count)
{
    const std::string command = std::string("/proc/") + std::to_string(::getpid()) + "/exe memory " + kind + " "
        + std::to_string(count);
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        return -1;
    double mb = -1;
    if (std::fscanf(out, "%lf", &mb) != 1)
        mb = -1;
    ::pclose(out);
    return mb;
}

// The CPU time the calling thread has used, in milliseconds: a step whose wall time is far above
// it waited for a processor (the machine was busy), not for the station's own work.
double threadCpuMs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

struct Steps {
    std::vector<double> wall;
    std::vector<double> cpu;
    static double median(std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    static double longest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }
};

// Lists traps first..first+count-1 through the station's own listing step, 1,000 every 50 ms, the
// event loop running in between; returns each step's wall and CPU time.
Steps listAtTwentyThousand(int first, int count, qint64 arrival)
{
    Steps steps;
    const auto start = Clock::now();
    for (int i = first; i < first + count; i += 1000) {
        auto batch = batchOf(i, 1000, arrival);
        const auto step = Clock::now();
        const double cpu = threadCpuMs();
        MainForm->listTraps(batch);
        steps.wall.push_back(msSince(step));
        steps.cpu.push_back(threadCpuMs() - cpu);
        const auto due = start + std::chrono::milliseconds(50LL * ((i - first) / 1000 + 1));
        while (Clock::now() < due)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return steps;
}

// Runs the event loop until nothing is pending, then returns how long that took.
double settle(Clock::time_point since)
{
    QApplication::processEvents();
    return msSince(since);
}

int millionListed()
{
    enterPrivateNetwork();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    createStationWindows();
    MainForm->show();
    QApplication::processEvents();
    TrapGrid* grid = MainForm->trapGrid;
    constexpr int million = 1000000;
    const qint64 arrival = QDateTime::currentMSecsSinceEpoch();
    const long long rss0 = rssKb();

    // Filling: as fast as the station lists batches of 1,000 (faster than any intake).
    double worstFill = 0;
    const auto fillStart = Clock::now();
    for (int i = 0; i < million; i += 1000) {
        auto batch = batchOf(i, 1000, arrival);
        const auto step = Clock::now();
        MainForm->listTraps(batch);
        QApplication::processEvents();
        worstFill = std::max(worstFill, msSince(step));
    }
    std::printf("listed %d traps in %.1f s (longest batch of 1,000 with its repaint: %.1f ms), RSS +%.1f MB\n",
                grid->traps().trapCount(), msSince(fillStart) / 1000.0, worstFill, (rssKb() - rss0) / 1024.0);

    LatencyProbe probe(5);
    probe.start();
    const Steps steps = listAtTwentyThousand(million, 100000, arrival);
    const double worstAnswer = probe.stop();
    std::printf("with 1,000,000 listed, 100,000 more at 20,000/s: listing step median %.1f ms (CPU %.1f ms), "
                "longest %.1f ms (longest CPU %.1f ms); longest answer to a posted event %.1f ms\n",
                Steps::median(steps.wall), Steps::median(steps.cpu), Steps::longest(steps.wall),
                Steps::longest(steps.cpu), worstAnswer);

    QScrollBar* bar = grid->verticalScrollBar();
    struct Jump {
        const char* where;
        int value;
    };
    for (const Jump& j : {Jump {"end", bar->maximum()}, Jump {"middle", bar->maximum() / 2}, Jump {"start", 0}}) {
        const auto start = Clock::now();
        bar->setValue(j.value);
        grid->viewport()->repaint();
        std::printf("scroll to the %s and repaint: %.1f ms\n", j.where, settle(start));
    }
    grid->scrollToBottom();
    QApplication::processEvents();
    const int last = grid->traps().trapCount();
    const QRect rect = grid->visualRect(grid->model()->index(last - 1, 0));
    const auto start = Clock::now();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    trapInfoForm->repaint();
    const double details = settle(start);
    std::printf("details of trap %d by double click: %.1f ms (%s)\n", last, details,
                trapInfoForm->isVisible() ? "shown" : "NOT SHOWN");
    std::printf("RSS with %d listed: %.1f MB\n", grid->traps().trapCount(), rssKb() / 1024.0);
    MainForm->close();
    destroyStationWindows();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "memory") == 0)
        return memoryChild(argv[2], std::atoi(argv[3]));

    constexpr int count = 100000;
    const double before = memoryFigure("grid", count);
    const double after = memoryFigure("list", count);
    std::printf("memory per 100,000 listed traps: string grid %.1f MB, trap list %.1f MB\n", before, after);
    std::fflush(stdout);
    return millionListed();
}
