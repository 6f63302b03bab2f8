// Device list bench: loading a saved list of 5,000 devices into the whole station, and what a /16's
// worth of listed devices costs.
//
// The station runs in a private network namespace of its own: 10.88.0.0/16 is routed into a veth
// link where nothing answers, so the first 4,999 devices of the list are silent; the last one,
// 10.89.0.1 on "lo", answers the echo. The probe of a loaded list hands its reports on in list
// order, so that last row turning "up" is the moment every probe of the list is done.
//
// Prints: the time from Load from DB until all rows are shown (the grid repainted with the last
// row in it), the time until the probes are done beside ceil(N/256) time-outs (256 probes in
// flight, 500 ms time-outs), and for 65,534 devices listed in one step the listing time and the
// memory they add.
//
//   device_list_bench [devices]   (as root; 5,000 by default)

#include "core/DeviceRegistry.h"
#include "core/ListGrid.h"
#include "core/Prompts.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "../traps/StationBench.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace vireo::bench;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void run(const char* command)
{
    if (std::system(command) != 0) {
        std::fprintf(stderr, "failed: %s\n", command);
        std::exit(2);
    }
}

// The silent link: a gateway whose neighbour entry names a MAC nobody has, so frames are dropped
// and no ICMP error ever comes back.
void buildPrivateNetwork()
{
    run("ip link add vbench0 type veth peer name vbench1");
    run("ip link set vbench0 up && ip link set vbench1 up");
    run("ip addr add 169.254.200.1/30 dev vbench0");
    run("ip neigh replace 169.254.200.2 lladdr 02:00:00:00:5e:99 nud permanent dev vbench0");
    run("ip route add 10.88.0.0/16 via 169.254.200.2 dev vbench0");
    run("ip addr add 10.89.0.1/32 dev lo");
}

class OpenThisFile : public WidgetPrompts {
public:
    explicit OpenThisFile(QString file) : file_(std::move(file)) {}
    std::optional<QString> openFile(const QString&) override { return file_; }
    void error(const QString& text) override { std::fprintf(stderr, "error box: %s\n", qPrintable(text)); }

private:
    QString file_;
};

std::vector<DeviceRegistry::Report> silentDevices(int count)
{
    std::vector<DeviceRegistry::Report> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back({QStringLiteral("10.88.%1.%2").arg(i / 254).arg(i % 254 + 1), true, true,
                           QStringLiteral("Router"), QStringLiteral("device-%1").arg(i), QStringLiteral("public"),
                           QStringLiteral("up"), QStringLiteral("Cisco Systems")});
    return devices;
}

void processFor(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    const int devices = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (devices < 2 || devices > 65534) {
        std::fprintf(stderr, "usage: %s [devices, 2..65534]\n", argv[0]);
        return 2;
    }
    enterPrivateNetwork();
    buildPrivateNetwork();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    createStationWindows();
    MainForm->show();
    processFor(200);
    ListGrid* grid = MainForm->StringGrid;

    // The saved list: silent devices, then the one that answers.
    std::vector<DeviceRegistry::Report> list = silentDevices(devices - 1);
    list.push_back({QStringLiteral("10.89.0.1"), false, true, QStringLiteral("unknown"), QStringLiteral("unknown"),
                    QStringLiteral("unknown"), QStringLiteral("up"), QStringLiteral("unknown")});
    MainForm->registry().addDevices(list);
    MainForm->saveDevices(QStringLiteral("devices"));
    MainForm->clearStringGrid();
    processFor(100);

    OpenThisFile prompts(QDir(dir.path()).filePath(QStringLiteral("devices.mdb")));
    setPrompts(&prompts);
    std::printf("== %s, %d devices (%d silent), SNMP and ICMP time-outs %d and %d ms, %d probes in flight\n",
                qPrintable(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)), devices, devices - 1, SNMPtimeout.load(),
                ICMPtimeout.load(), 256);
    const auto start = Clock::now();
    MainForm->loadDevicesButtonClick();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    const double shownMs = msSince(start);
    const bool allShown = grid->gridRowCount() == devices + 2
        && grid->cellText(0, devices) == QStringLiteral("10.89.0.1");
    std::printf("all rows shown: %.1f ms (%s, target 1000 ms)\n", shownMs, allShown ? "every row listed" : "ROWS MISSING");

    bool done = false;
    while (!done && msSince(start) < 300000) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        done = grid->cellText(5, devices) == QStringLiteral("up");
    }
    const double probesMs = msSince(start);
    const int rounds = (devices + 255) / 256;
    const int timeout = std::max(SNMPtimeout.load(), ICMPtimeout.load());
    std::printf("probes done: %.2f s (%s; ceil(%d/256) = %d time-outs of %d ms = %.1f s)\n", probesMs / 1000.0,
                done ? "last row up" : "NOT DONE", devices, rounds, timeout, rounds * timeout / 1000.0);

    // A /16's worth of rows, listed in one step.
    MainForm->clearStringGrid();
    processFor(100);
    const long long before = statusKb("VmRSS:");
    const std::vector<DeviceRegistry::Report> slash16 = silentDevices(65534);
    const long long reportsKb = statusKb("VmRSS:") - before;
    const auto listing = Clock::now();
    MainForm->registry().addDevices(slash16);
    grid->scrollToBottom();
    grid->viewport()->repaint();
    const double listMs = msSince(listing);
    processFor(200);
    const long long after = statusKb("VmRSS:");
    std::printf("65,534 devices listed in one step: %.1f ms, RSS +%.1f MB (the reports handed over: %.1f MB of it)\n",
                listMs, (after - before) / 1024.0, reportsKb / 1024.0);
    setPrompts(nullptr);
    MainForm->close();
    destroyStationWindows();
    return allShown && done ? 0 : 1;
}
