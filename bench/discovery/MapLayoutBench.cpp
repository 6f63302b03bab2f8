// Network map bench: 1,000 listed devices and 2,000 generated links, each link reported by both of
// its ends (4,000 LLDP neighbour rows), matched into a map, shown in the "Network map" window and
// laid out by Graphviz on a worker.
//
// Prints: the matching time (a worker's), Graphviz's layout time alone, and for the window the time
// from the map's arrival until it is laid out and shown, with the GUI thread's longest step meanwhile
// (the longest the event loop was held without coming back to its timers, with the GUI thread's
// own CPU time in it), and what a repaint of the whole map and of a part of it costs.
//
//   map_layout_bench [devices] [links]   (offscreen; sends no packets)
//   MAP_BENCH_PICTURE=file.png saves a picture of the window once the map is shown.

#include "discovery/LinkMap.h"
#include "discovery/MapLayout.h"
#include "discovery/TnetworkMapForm.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string mac(int device)
{
    std::string b = {char(0x02), 0, 0, 0, char(device >> 8), char(device & 0xff)};
    return b;
}

QString address(int device)
{
    return QStringLiteral("10.90.%1.%2").arg(device / 250).arg(device % 250 + 1);
}

struct Generated {
    std::vector<MapDevice> devices;
    std::vector<DeviceLldp> reads;
};

// A ring through every device plus random cross links, each device's ports numbered as it gains them.
Generated generate(int devices, int links)
{
    Generated g;
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < devices; ++i)
        pairs.emplace_back(i, (i + 1) % devices);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, devices - 1);
    while (int(pairs.size()) < links) {
        const int a = pick(random), b = pick(random);
        if (a != b)
            pairs.emplace_back(a, b);
    }
    for (int i = 0; i < devices; ++i) {
        g.devices.push_back({address(i), QStringLiteral("device-%1").arg(i), QStringLiteral("public"), 1, true, false,
                             i % 10 == 0 ? QStringLiteral("down") : QStringLiteral("up")});
        DeviceLldp d;
        d.address = address(i);
        d.hasLldp = true;
        d.chassis = {4, mac(i)};
        d.sysName = QStringLiteral("device-%1").arg(i).toStdString();
        g.reads.push_back(std::move(d));
    }
    const auto portOf = [&](int device) {
        DeviceLldp& d = g.reads[std::size_t(device)];
        const int number = int(d.ports.size()) + 1;
        d.ports[number] = {number, {5, "ge-0/0/" + std::to_string(number)}, "", QString(), QString()};
        return number;
    };
    for (auto [a, b] : pairs) {
        const int pa = portOf(a), pb = portOf(b);
        const auto see = [&](int from, int fromPort, int to, int toPort) {
            LldpNeighbour n;
            n.localPort = fromPort;
            n.index = int(g.reads[std::size_t(from)].neighbours.size()) + 1;
            n.chassis = {4, mac(to)};
            n.port = {5, "ge-0/0/" + std::to_string(toPort)};
            n.sysName = "device-" + std::to_string(to);
            g.reads[std::size_t(from)].neighbours.push_back(std::move(n));
        };
        see(a, pa, b, pb);
        see(b, pb, a, pa);
    }
    return g;
}

double threadCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

// The GUI thread's longest step: a timer asks to run every 2 ms; the longest time between two of its
// runs, less those 2 ms, is the longest the event loop was held. Beside it, the GUI thread's own CPU
// time in that stretch: on a busy machine the rest is time the thread waited for a core.
class StepWatch {
public:
    StepWatch()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const auto now = Clock::now();
            const double cpu = threadCpuMs();
            if (last_ != Clock::time_point()) {
                const double gap = std::chrono::duration<double, std::milli>(now - last_).count() - 2;
                if (gap > longest_) {
                    longest_ = gap;
                    longestCpu_ = cpu - lastCpu_;
                }
                longestCpuAny_ = std::max(longestCpuAny_, cpu - lastCpu_);
                ++ticks_;
            }
            last_ = now;
            lastCpu_ = cpu;
        });
        timer_.start(2);
    }
    void reset()
    {
        longest_ = longestCpu_ = longestCpuAny_ = 0;
        ticks_ = 0;
        last_ = {};
    }
    double longest() const { return longest_; }
    double longestCpu() const { return longestCpu_; }
    double longestCpuAny() const { return longestCpuAny_; }
    int ticks() const { return ticks_; }

private:
    QTimer timer_;
    Clock::time_point last_;
    double lastCpu_ = 0;
    double longest_ = 0;
    double longestCpu_ = 0;
    double longestCpuAny_ = 0;
    int ticks_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int links = argc > 2 ? std::atoi(argv[2]) : 2000;
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());

    const Generated g = generate(devices, links);
    auto start = Clock::now();
    LinkMap map = buildLinkMap(g.devices, g.reads);
    const double matching = msSince(start);
    std::printf("matching: %d devices, %zu neighbour rows -> %zu nodes, %zu links in %.1f ms (worker)\n", devices,
                std::size_t(links) * 2, map.nodes.size(), map.links.size(), matching);

    MapLayoutInput input;
    for (std::size_t i = 0; i < map.nodes.size(); ++i)
        input.nodes.push_back({MapNodeItem::width, MapNodeItem::height, std::nullopt, std::nullopt});
    for (const MapLink& l : map.links)
        input.edges.emplace_back(l.local, l.remote);
    start = Clock::now();
    const MapLayoutResult alone = layOutMap(input);
    std::printf("layout alone: %s, %.0f ms (worker)%s\n", qPrintable(alone.engine), msSince(start),
                alone.failure.isEmpty() ? "" : qPrintable(QStringLiteral(" FAILED: ") + alone.failure));

    TnetworkMapForm::Station station;
    station.listedDevices = [&g] { return g.devices; };
    TnetworkMapForm form(station);
    form.show();
    for (int i = 0; i < 10; ++i)
        app.processEvents();
    StepWatch watch;
    for (int i = 0; i < 5; ++i)
        app.processEvents();
    watch.reset();

    // The read delivers its map as a job's step would: from the event loop.
    start = Clock::now();
    QMetaObject::invokeMethod(&form, [&form, &map] { form.showLinks(std::move(map)); }, Qt::QueuedConnection);
    app.processEvents();
    while (form.layingOut() || form.edgeItems().empty()) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    // The first paint of the laid-out map.
    for (int i = 0; i < 5; ++i)
        app.processEvents();
    const double shown = msSince(start);
    std::printf("window: map shown and laid out %.0f ms after it arrived; GUI's longest step %.1f ms (%.1f ms of it "
                "the GUI thread's own CPU time); most CPU in one step %.1f ms (%d ticks)\n",
                shown, watch.longest(), watch.longestCpu(), watch.longestCpuAny(), watch.ticks());
    std::printf("status: %s\n", qPrintable(form.statusLabel->text()));
    if (const QByteArray picture = qgetenv("MAP_BENCH_PICTURE"); !picture.isEmpty())
        form.grab().save(QString::fromLocal8Bit(picture));

    // Zooming out to the whole map and back: what a repaint of everything costs.
    for (double zoom : {1.0, 4.0}) {
        form.mapView->fitAll();
        form.mapView->zoomBy(zoom);
        start = Clock::now();
        form.mapView->viewport()->repaint();
        std::printf("repaint of %s: %.1f ms\n", zoom == 1.0 ? "the whole map" : "a quarter of it", msSince(start));
    }
    return alone.failure.isEmpty() ? 0 : 1;
}
