// Interface graph windows against a real Net-SNMP agent in the test's own network namespace: opened
// from the interfaces tab, their figures and exports, their gaps, their close, many at once, and a
// measured rate against the bytes the kernel counted on a veth pair.

#include "core/LocalTime.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "manage/TgraphForm.h"
#include "manage/TmanageForm.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"

#include <QAbstractAxis>
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

using namespace vireo::test;

namespace {

constexpr const char* agentIP = "127.0.0.9";
constexpr const char* silentIP = "10.21.0.5";
// The veth pair the traffic crosses: sent from gv0 to a neighbour on gv1 that takes nothing in.
constexpr const char* trafficIP = "10.99.0.9";

int ifIndexOf(const std::string& name)
{
    return std::atoi(shOutput("ip -o link show " + name).c_str());
}

// The bytes the kernel counted out of an interface of this namespace, from its sysfs statistics (a
// sysfs mounted from inside the namespace shows its interfaces).
std::uint64_t kernelTxBytes(const std::string& name)
{
    return std::stoull(shOutput("unshare -m sh -c 'mount -t sysfs sysfs /sys && cat /sys/class/net/" + name +
                                "/statistics/tx_bytes'"));
}

// Threads of the job model alive in this process.
int jobThreads()
{
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        n += name == "vireo-job";
    }
    return n;
}

// The points a chart shows for one quantity, in time order, in its own unit (all its stretches).
QList<QPointF> shownPoints(QChartView* view, const QString& name)
{
    QList<QPointF> points;
    for (QAbstractSeries* s : view->chart()->series())
        if (s->name() == name)
            points += static_cast<QLineSeries*>(s)->points();
    std::sort(points.begin(), points.end(), [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    return points;
}

int stretches(QChartView* view, const QString& name)
{
    int n = 0;
    for (QAbstractSeries* s : view->chart()->series())
        n += s->name() == name && static_cast<QLineSeries*>(s)->count() > 0;
    return n;
}

double unitDivisor(QChartView* view)
{
    const QString unit = view->chart()->axes(Qt::Vertical).first()->titleText();
    const QStringList units = {"bit/s", "kbit/s", "Mbit/s", "Gbit/s"};
    EXPECT_TRUE(units.contains(unit)) << unit.toStdString();
    return std::pow(1000.0, units.indexOf(unit));
}

int rates(const TgraphForm* w)
{
    return int(std::count_if(w->history().points().begin(), w->history().points().end(),
                             [](const TrafficPoint& p) { return p.isRate(); }));
}

std::vector<TgraphForm*> graphWindows()
{
    std::vector<TgraphForm*> list;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<TgraphForm*>(w); g && !g->testAttribute(Qt::WA_WState_Hidden))
            list.push_back(g);
    return list;
}

// Sends UDP datagrams out of gv0 at about 2 MB/s until stopped; counts the payload bytes sent.
class TrafficSender {
public:
    TrafficSender()
    {
        thread_ = std::thread([this] {
            const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in to {};
            to.sin_family = AF_INET;
            to.sin_port = htons(9);
            ::inet_pton(AF_INET, trafficIP, &to.sin_addr);
            const std::string payload(1400, 'x');
            auto tick = std::chrono::steady_clock::now();
            while (!stop_) {
                for (int i = 0; i < 14; ++i)
                    if (::sendto(fd, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
                        sent_ += payload.size();
                tick += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(tick);
            }
            ::close(fd);
        });
    }
    ~TrafficSender() { stop(); }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::uint64_t sent() const { return sent_; }

private:
    std::atomic<bool> stop_ {false};
    std::atomic<std::uint64_t> sent_ {0};
    std::thread thread_;
};

} // namespace

class GraphWindow : public StationFixture {
protected:
    static void SetUpTestSuite()
    {
        for (const char* cmd : {"ip link add gv0 type veth peer name gv1", "ip link set gv1 address 02:00:00:00:99:09",
                                "sysctl -qw net.ipv6.conf.gv0.disable_ipv6=1", "sysctl -qw net.ipv6.conf.gv1.disable_ipv6=1",
                                "ip addr add 10.99.0.1/24 dev gv0", "ip link set gv0 up", "ip link set gv1 up",
                                "ip neigh replace 10.99.0.9 lladdr 02:00:00:00:99:09 nud permanent dev gv0"})
            ASSERT_EQ(sh(cmd), 0) << cmd;
        // More interfaces for many windows at once.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(sh("ip link add gx" + std::to_string(i) + "a type veth peer name gx" + std::to_string(i) + "b"), 0);
        addSilentSubnet("10.21.0.0/16");
        AgentOptions options;
        options.address = agentIP;
        agent = new SnmpAgent(options);
        // Counters read afresh for every request, not from the agent's cache of a few seconds.
        snmpTool("snmpset", std::string("-v2c -c private ") + agentIP + " 1.3.6.1.4.1.8072.1.5.3.1.2.1.3.6.1.2.1.2.2 i 0");
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    void SetUp() override
    {
        StationFixture::SetUp();
        graphInterval = 1;
        SNMPtimeout = 1000;
    }
    void TearDown() override
    {
        for (TgraphForm* w : graphWindows())
            delete w;
        graphInterval = defaultGraphInterval;
        SNMPtimeout = defaultSNMPtimeout;
        StationFixture::TearDown();
    }

    // Fills the interfaces tab of the manage window for the agent in `version`.
    void fillInterfaces(std::int32_t version)
    {
        manageForm->manageDevice(QString::fromLatin1(agentIP), version);
        if (manageForm->PageControl->currentWidget() == manageForm->InterfacesTabSheet)
            manageForm->showButtonInterfaces->click();
        else
            manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
        ASSERT_TRUE(waitFor([] { return !manageForm->busy(); }, 20000));
    }
    // Selects the rows of the interfaces named.
    void select(const QStringList& descriptions)
    {
        TStringGrid* g = manageForm->interfacesStringGrid;
        g->clearSelection();
        for (const QString& d : descriptions) {
            int row = -1;
            for (int r = 1; r < g->gridRowCount() - 1; ++r)
                if (g->cellText(1, r) == d)
                    row = r;
            ASSERT_GT(row, 0) << d.toStdString();
            g->selectionModel()->select(g->model()->index(row - 1, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    static TgraphForm* open(const std::string& address, const std::string& ifName, std::int32_t version = 1)
    {
        auto* w = new TgraphForm(GraphedInterface {QString::fromStdString(address), QStringLiteral("public"), version,
                                                   QString::number(ifIndexOf(ifName)), QString::fromStdString(ifName)});
        w->show();
        return w;
    }

    static SnmpAgent* agent;
};

SnmpAgent* GraphWindow::agent = nullptr;

TEST_F(GraphWindow, GraphOpensAWindowPerSelectedInterface)
{
    fillInterfaces(1);
    manageForm->graphButtonInterfaces->click();
    EXPECT_EQ(prompts.infos, QStringList {QStringLiteral("Select the rows of the interfaces to graph.")});
    EXPECT_TRUE(graphWindows().empty());

    select({"lo", "gv0"});
    manageForm->graphButtonInterfaces->click();
    ASSERT_EQ(graphWindows().size(), 2u);
    QStringList titles;
    for (TgraphForm* w : graphWindows())
        titles << w->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, QStringList({"127.0.0.9 - gv0", "127.0.0.9 - lo"}));
    // Asked again, the open windows come to the front; the context menu opens the next.
    manageForm->graphButtonInterfaces->click();
    EXPECT_EQ(graphWindows().size(), 2u);
    select({"gv1"});
    manageForm->graphActionInterfaces->trigger();
    ASSERT_EQ(graphWindows().size(), 3u);

    for (TgraphForm* w : graphWindows()) {
        ASSERT_TRUE(waitFor([w] { return rates(w) >= 1; }, 10000)) << w->statusLabel->text().toStdString();
        EXPECT_EQ(w->countersLabel->text(), QStringLiteral("64-bit counters (ifHCInOctets, ifHCOutOctets), a sample every 1 s"));
        EXPECT_FALSE(w->warningLabel->isVisible());
        EXPECT_TRUE(w->statusLabel->text().startsWith(QStringLiteral("Last answer at "))) << w->statusLabel->text().toStdString();
    }
    for (TgraphForm* w : graphWindows())
        w->closeButton->click();
    processEvents();
    EXPECT_TRUE(graphWindows().empty());

    // SNMPv1: the 32-bit counters, with a warning when the interval lets them wrap unseen (a veth
    // reports the largest ifSpeed, 4.29 Gbit/s: a wrap every 8 s).
    graphInterval = 10;
    fillInterfaces(0);
    select({"gv0"});
    manageForm->graphButtonInterfaces->click();
    ASSERT_EQ(graphWindows().size(), 1u);
    TgraphForm* w = graphWindows().front();
    ASSERT_TRUE(waitFor([w] { return !w->history().points().empty(); }, 5000));
    EXPECT_EQ(w->countersLabel->text(), QStringLiteral("32-bit counters (ifInOctets, ifOutOctets), a sample every 10 s"));
    EXPECT_EQ(w->warningLabel->text(),
              QStringLiteral("At 4.29 Gbit/s a 32-bit octet counter wraps every 8 s: with a sample every 10 s the rates may read low."));
    EXPECT_TRUE(w->isVisible() && w->warningLabel->isVisible());
    EXPECT_EQ(prompts.all.size(), 1);
}

TEST_F(GraphWindow, ExportsHoldWhatTheChartShowsAndGapsStayGaps)
{
    TgraphForm* w = open(agentIP, "lo");
    ASSERT_TRUE(waitFor([w] { return rates(w) >= 3; }, 10000));
    // The agent stops: lost answers are a gap, not zeros; once it is back the curve goes on.
    agent->stop();
    ASSERT_TRUE(waitFor([w] { return w->statusLabel->text().startsWith(QStringLiteral("No answer at ")); }, 5000))
        << w->statusLabel->text().toStdString();
    agent->start();
    // The restarted agent caches its counters again; later tests read them afresh.
    snmpTool("snmpset", std::string("-v2c -c private ") + agentIP + " 1.3.6.1.4.1.8072.1.5.3.1.2.1.3.6.1.2.1.2.2 i 0");
    const int before = rates(w);
    ASSERT_TRUE(waitFor([w, before] { return rates(w) >= before + 3; }, 15000));

    const QString csvPath = dir->path() + QStringLiteral("/lo traffic");
    prompts.answerNextFile(csvPath);
    w->exportCsvButton->click();
    ASSERT_EQ(prompts.fileFilters, QStringList {QStringLiteral("CSV files (*.csv)|*.csv")});
    QFile csv(csvPath + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.front(), QStringLiteral("time,in bit/s,out bit/s,in errors/s,out errors/s,in discards/s,out discards/s"));

    // Every point of every line of both charts is a row of the CSV, at its time, with its value.
    const QStringList names = {"In", "Out", "In errors", "Out errors", "In discards", "Out discards"};
    QList<QStringList> rows;
    int breaks = 0;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(QLatin1Char(','));
        ASSERT_EQ(fields.size(), 7) << line.toStdString();
        if (fields[1].isEmpty())
            ++breaks;
        else
            rows << fields;
    }
    EXPECT_GE(breaks, 2) << "the first answer and the lost ones";
    for (int q = 0; q < quantityCount; ++q) {
        QChartView* view = q < 2 ? w->rateChartView : w->errorChartView;
        const double divisor = q < 2 ? unitDivisor(view) : 1.0;
        const QList<QPointF> points = shownPoints(view, names[q]);
        ASSERT_EQ(points.size(), rows.size()) << names[q].toStdString();
        for (int i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i][0], localTime(qint64(std::llround(points[i].x() * 1000))).at.toString(Qt::ISODate));
            EXPECT_NEAR(rows[i][q + 1].toDouble(), points[i].y() * divisor, 0.001) << names[q].toStdString() << " row " << i;
        }
        EXPECT_EQ(stretches(view, names[q]), 2) << "one gap, " << names[q].toStdString();
    }
    // The figures beside the charts are those of the rows.
    double maximum = 0;
    for (const QStringList& r : rows)
        maximum = std::max(maximum, r[1].toDouble());
    EXPECT_TRUE(w->statsText->toPlainText().contains(QStringLiteral("In\n  current  ") + rateText(rows.back()[1].toDouble())))
        << w->statsText->toPlainText().toStdString();
    EXPECT_TRUE(w->statsText->toPlainText().contains(QStringLiteral("  maximum  ") + rateText(maximum)));
    EXPECT_GT(maximum, 0) << "the agent's own answers cross the loopback";

    // The picture, and a file that cannot be written.
    prompts.answerNextFile(dir->path() + QStringLiteral("/lo.png"));
    w->savePngButton->click();
    const QImage picture(dir->path() + QStringLiteral("/lo.png"));
    EXPECT_EQ(picture.size(), w->pictureArea->size());
    prompts.answerNextFile(dir->path() + QStringLiteral("/missing/lo.csv"));
    w->exportCsvButton->click();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().startsWith(QStringLiteral("Cannot write \"") + dir->path() + QStringLiteral("/missing/lo.csv\"")));
}

TEST_F(GraphWindow, ClosingTheWindowStopsItsGets)
{
    const int idle = jobThreads();
    QPointer<TgraphForm> w = open(agentIP, "gv0");
    ASSERT_TRUE(waitFor([&] { return rates(w) >= 2; }, 10000));
    EXPECT_EQ(jobThreads(), idle + 1);
    w->close();
    ASSERT_TRUE(waitFor([&] { return w.isNull() && jobThreads() == idle; }, 3000));
    // Counted at the agent: over three intervals only the test's own two reads of the count arrive.
    const auto gets = [] { return std::stoll(agent->get("1.3.6.1.2.1.11.15.0")); };
    const long long atClose = gets();
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    EXPECT_EQ(gets(), atClose + 1);

    // A Get in flight to a silent device ends with the close, not with its time-out.
    SNMPtimeout = 8000;
    w = open(silentIP, "gv0");
    ASSERT_TRUE(waitFor([&] { return jobThreads() == idle + 1; }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer closing;
    closing.start();
    w->close();
    ASSERT_TRUE(waitFor([&] { return w.isNull() && jobThreads() == idle; }, 4000));
    EXPECT_LT(closing.elapsed(), 4000);
}

// Eight graphs of the agent and eight of a silent device at once: the station answers, every graph
// of the agent moves, and the manage window reads its tables meanwhile. The silent device's Gets
// wait 5 s each: were one of them waited for on the GUI thread, it would stand still that long.
TEST_F(GraphWindow, ManyWindowsAtOnceLeaveTheStationFree)
{
    fillInterfaces(1);
    SNMPtimeout = 5000;
    const QStringList eight = {"lo", "gv0", "gv1", "gx0a", "gx0b", "gx1a", "gx1b", "gx2a"};
    select(eight + QStringList {"gx2b"});
    manageForm->graphButtonInterfaces->click();
    EXPECT_EQ(prompts.confirms, QStringList {QStringLiteral("Open 9 graph windows?")});
    EXPECT_TRUE(graphWindows().empty()) << "answered No";
    select(eight);
    manageForm->graphButtonInterfaces->click();
    ASSERT_EQ(graphWindows().size(), 8u);
    const std::vector<TgraphForm*> agentWindows = graphWindows();
    std::vector<TgraphForm*> silentWindows;
    for (int i = 0; i < 8; ++i)
        silentWindows.push_back(open(silentIP, "gv0"));
    // Shown (painting sixteen new windows takes a moment), and each with its first answer or its
    // first time-out.
    ASSERT_TRUE(waitFor([] {
        const std::vector<TgraphForm*> all = graphWindows();
        return all.size() == 16 && std::none_of(all.begin(), all.end(), [](TgraphForm* w) {
                   return w->statusLabel->text().startsWith(QStringLiteral("Asking "));
               });
    }, 15000));

    qint64 longestGap = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    timer.start();
    manageForm->showButtonInterfaces->click();
    QElapsedTimer fill;
    fill.start();
    ASSERT_TRUE(waitFor([] { return !manageForm->busy(); }, 15000)) << "the shared SNMP client is held up";
    const qint64 fillMs = fill.elapsed();
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(agentWindows.begin(), agentWindows.end(), [](TgraphForm* w) { return rates(w) >= 4; });
    }, 15000));
    longestGap = std::max(longestGap, sinceTick.elapsed());
    std::cout << "interfaces fill beside 16 graphs: " << fillMs << " ms; longest wait of the event loop: " << longestGap
              << " ms\n";
    EXPECT_LT(longestGap, SNMPtimeout / 2);
    EXPECT_EQ(manageForm->interfacesStringGrid->cellText(1, 1), QStringLiteral("lo"));
    for (TgraphForm* w : silentWindows) {
        EXPECT_EQ(rates(w), 0);
        EXPECT_TRUE(w->statusLabel->text().startsWith(QStringLiteral("No answer at "))) << w->statusLabel->text().toStdString();
    }
}

// The one long test: about 2 MB/s pushed out of gv0 for 23 s; the graph's outbound rate over at least
// 20 s of it against the bytes the kernel counted over the same span.
TEST_F(GraphWindow, MeasuredRateMatchesTheKernelsCount)
{
    TgraphForm* w = open(agentIP, "gv0");
    ASSERT_TRUE(waitFor([w] { return rates(w) >= 1; }, 10000));
    struct Mark {
        std::size_t point; // index in the history
        std::uint64_t kernelBytes;
        qint64 atMs;
    };
    std::vector<Mark> marks;
    QElapsedTimer clock;
    clock.start();
    const std::uint64_t kernelAtStart = kernelTxBytes("gv0");
    TrafficSender sender;
    std::size_t seen = w->history().points().size();
    const auto note = [&] {
        if (w->history().points().size() == seen)
            return false;
        seen = w->history().points().size();
        if (w->history().points().back().isRate())
            marks.push_back({seen - 1, kernelTxBytes("gv0"), clock.elapsed()});
        return false;
    };
    waitFor([&] { return note() || clock.elapsed() > 23000; }, 30000);
    sender.stop();
    const std::uint64_t kernelAtEnd = kernelTxBytes("gv0");

    // The samples from half a second after the sender started up to its end.
    const auto first = std::find_if(marks.begin(), marks.end(), [](const Mark& m) { return m.atMs >= 500; });
    ASSERT_NE(first, marks.end());
    const Mark& from = *first;
    const Mark& to = marks.back();
    ASSERT_GE(to.atMs - from.atMs, 20000);
    double bits = 0, seconds = 0;
    for (std::size_t i = from.point + 1; i <= to.point; ++i) {
        const TrafficPoint& p = w->history().points()[i];
        ASSERT_TRUE(p.isRate()) << "no gap while the agent answers";
        bits += p.values[OutBits] * p.seconds;
        seconds += p.seconds;
    }
    const double measured = bits / seconds;
    const double kernel = double(to.kernelBytes - from.kernelBytes) * 8 / ((to.atMs - from.atMs) / 1000.0);
    std::cout << "sent " << sender.sent() << " payload bytes (" << kernelAtEnd - kernelAtStart
              << " counted by the kernel); over " << (to.atMs - from.atMs) << " ms the graph measured " << measured
              << " bit/s, the kernel counted " << kernel << " bit/s (" << (measured / kernel - 1) * 100 << " %)\n";
    EXPECT_NEAR(measured / kernel, 1.0, 0.05);
    EXPECT_GT(kernel, 10e6);
    // Each 1400-byte datagram leaves with 42 bytes of UDP, IPv4 and Ethernet headers.
    EXPECT_NEAR(double(kernelAtEnd - kernelAtStart), double(sender.sent()) * 1442 / 1400, double(sender.sent()) * 0.01);
}
