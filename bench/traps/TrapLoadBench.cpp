// Trap load bench: runs the whole station in a private network namespace of its own, with an
// installed rules file holding one rule that matches none of the traps, and has a second process
// send 20,000 SNMPv1 traps at each of several steady rates; the same sender then sends the same
// traps to Net-SNMP's snmptrapd (-f -n, on port 1162 of the same namespace), which receives on a
// socket the bench opens for it with the station's receive buffer (handed over as systemd's socket
// activation does). Per rate it reports what the kernel dropped at the station's socket (receive
// buffer full), what the station listed and lost after the kernel delivered it (should always be
// 0), what snmptrapd logged, the GUI thread's longest answer time to an event posted from another
// thread, and the memory in use. First, a fresh station process lists 100,000 traps and reports
// the memory they take (in a process that has run the rates, memory freed by their clears is
// reused and the figure says nothing).
//
//   trap_load_bench [rate ...]          (default rates: 1000 5000 10000 20000)
//   trap_load_bench send <rate> <count> <ns> <port> (the sender; started by the bench itself)
//   trap_load_bench memory <ns>         (the fresh station of the memory figure; started by the bench)

#include "core/StationWindows.h"
#include "traps/TrapGrid.h"
#include "core/TMainForm.h"
#include "core/GuiThread.h"
#include "protocol/TIdSNMP.h"
#include "traps/GetTrapThread.h"
#include "support/TrapBurst.h"
#include "StationBench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace vireo::bench;
using Clock = std::chrono::steady_clock;
constexpr int trapCount = 20000;

int sender(int rate, int count, int port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i) * 1000000000LL / rate);
        while (Clock::now() < due)
            std::this_thread::sleep_until(due);
        // Link down from 10.10.10.5 with one binding; the time-stamp numbers the traps.
        const std::string d = vireo::test::v1TrapDatagram(5, 2, static_cast<std::uint32_t>(i));
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            std::perror("sendto");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "  sender: %d traps in %.2f s (%.0f/s)\n", count, seconds, count / seconds);
    return 0;
}

ino_t netNamespace()
{
    struct stat st {};
    return ::stat("/proc/self/ns/net", &st) == 0 ? st.st_ino : 0;
}

// The namespace the bench started in; the sender refuses to run there.
ino_t startNamespace = 0;

long long trapSocketDrops()
{
    return vireo::test::udpPortDrops(162);
}

int listedTraps()
{
    return MainForm->trapGrid->gridRowCount() - 2;
}

constexpr int peerPort = 1162;

// Starts the sender process: `count` traps at `rate` per second to 127.0.0.1:port.
pid_t startSender(const char* self, int rate, int count, int port)
{
    std::string send = "send", r = std::to_string(rate), n = std::to_string(count),
                home = std::to_string(startNamespace), p = std::to_string(port);
    char* args[] = {const_cast<char*>(self), send.data(), r.data(), n.data(), home.data(), p.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    return pid;
}

void waitForSender(pid_t pid)
{
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "sender failed\n");
        std::exit(1);
    }
}

// Whether a line of the file begins with `text`.
bool logged(const std::string& log, const std::string& text)
{
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(text, 0) == 0)
            return true;
    return false;
}

// Lines in a file that begin with "TRAP".
long long loggedTraps(const std::string& log)
{
    std::ifstream in(log);
    std::string line;
    long long n = 0;
    while (std::getline(in, line))
        n += line.rfind("TRAP", 0) == 0;
    return n;
}

// The station's receive buffer on the trap port, as the system granted it.
int stationReceiveBuffer()
{
    const auto started = Clock::now();
    while (MainForm->getTrapThread->receiveBufferBytes() <= 0 && Clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return MainForm->getTrapThread->receiveBufferBytes();
}

// The same traps sent to snmptrapd -f -n on 127.0.0.1:1162, which logs one line per trap; returns
// how many it logged. Its socket is opened here and given the buffer the station asks for, by the
// station's own call, then handed to snmptrapd as its listening socket (LISTEN_FDS, as systemd's
// socket activation hands it over); `granted` gets the buffer the system granted.
long long snmptrapdLogged(const char* self, int rate, int count, const std::string& dir, int& granted)
{
    const std::string conf = dir + "/snmptrapd.conf", log = dir + "/snmptrapd.log";
    std::ofstream(conf) << "disableAuthorization yes\n";
    std::remove(log.c_str());
    TIdSNMP socket;
    socket.bindPort(peerPort);
    granted = socket.raiseReceiveBuffer(GetTrapThread::wantedReceiveBuffer);
    const std::string command = "LISTEN_PID=$$ LISTEN_FDS=1 exec snmptrapd -f -n -C -c '" + conf +
        "' -M /dev/null -m '' -Lf '" + log + "' -F 'TRAP %b\n' udp:127.0.0.1:" + std::to_string(peerPort);
    const char* args[] = {"sh", "-c", command.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, socket.socket(), 3);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    socket.setActive(false);
    if (spawned != 0) {
        std::perror("snmptrapd");
        return -1;
    }
    // Ready once it has logged its start.
    const auto started = Clock::now();
    while (!logged(log, "NET-SNMP version") && Clock::now() - started < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    waitForSender(startSender(self, rate, count, peerPort));
    // Done when the log stops growing for a second.
    long long last = -1, now = loggedTraps(log);
    while (now != last) {
        last = now;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        now = loggedTraps(log);
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    return now;
}

// Lets the station list `count` traps at `rate` per second; returns when all the kernel kept are
// listed or nothing moved for 2 s. The station's own event loop runs meanwhile.
void runStation(const char* self, int rate, int count, long long drops0)
{
    const pid_t pid = startSender(self, rate, count, 162);
    int status = 0;
    bool senderDone = false;
    auto lastChange = Clock::now();
    int last = listedTraps();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (!senderDone && ::waitpid(pid, &status, WNOHANG) == pid) {
            senderDone = true;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::fprintf(stderr, "sender failed\n");
                std::exit(1);
            }
        }
        const int now = listedTraps();
        if (now != last) {
            last = now;
            lastChange = Clock::now();
        }
        if (senderDone && (now + trapSocketDrops() - drops0 >= count ||
                           Clock::now() - lastChange > std::chrono::seconds(2)))
            loop.quit();
    });
    check.start(50);
    loop.exec();
}

// A station folder in `dir`, made the working directory: the six standard modules to load and the
// installed rules file with a rule that none of the traps matches (another address); then the
// station's windows, the main window shown.
void startStation(const QTemporaryDir& dir)
{
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("config"));
    {
        QFile list(QStringLiteral("config/MIBs.txt"));
        list.open(QIODevice::WriteOnly);
        for (const char* m : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
            list.write(QByteArray(VIREO_MIB_DIR) + '/' + m + ".mib\r\n");
    }
    QDir().mkpath(QStringLiteral("DataBases"));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("bench-rules"));
        db.setDatabaseName(QStringLiteral("DataBases/trapNotification.mdb"));
        db.open();
        QSqlQuery q(db);
        q.exec(QStringLiteral("CREATE TABLE TrapNot (IPstring TEXT(50), name TEXT(50), OID Text(50), fromMail "
                              "TEXT(50), toMail TEXT(50), mailServer TEXT(50), PRIMARY KEY (IPstring, name) )"));
        q.exec(QStringLiteral("INSERT INTO TrapNot VALUES ('10.0.0.99', 'linkDown', '1.3.6.1.2.1.11.0.2', "
                              "'nms@x.test', 'op@x.test', '127.0.0.1')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("bench-rules"));
    createStationWindows();
    MainForm->show();
    QThread::msleep(200);
    QCoreApplication::processEvents();
}

// Memory per 100,000 listed traps, in a station process of its own that has listed nothing before.
int memoryFigure(const char* self)
{
    QTemporaryDir dir;
    startStation(dir);
    constexpr int many = 100000;
    const long long rss0 = statusKb("VmRSS:");
    runStation(self, 10000, many, trapSocketDrops());
    const int listed = listedTraps();
    const long long rss1 = statusKb("VmRSS:");
    std::printf("memory (a fresh station): %d traps listed, RSS %.1f MB -> %.1f MB: %.1f MB per 100,000 listed traps\n",
                listed, rss0 / 1024.0, rss1 / 1024.0, listed > 0 ? (rss1 - rss0) / 1024.0 * many / listed : 0.0);
    std::fflush(stdout);
    MainForm->close();
    destroyStationWindows();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The sender and the memory station only ever run inside the bench's private namespace, never in
    // the one it started in.
    const auto insidePrivateNetwork = [](const char* home) {
        const ino_t own = netNamespace();
        if (own == 0 || std::to_string(own) == home || std::atoll(home) == 0) {
            std::fprintf(stderr, "this part of the bench runs only inside its private network namespace\n");
            return false;
        }
        return true;
    };
    if (argc == 6 && std::strcmp(argv[1], "send") == 0)
        return insidePrivateNetwork(argv[4]) ? sender(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[5])) : 2;
    if (argc == 3 && std::strcmp(argv[1], "memory") == 0) {
        if (!insidePrivateNetwork(argv[2]))
            return 2;
        startNamespace = static_cast<ino_t>(std::atoll(argv[2]));
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QApplication app(argc, argv);
        return memoryFigure(argv[0]);
    }

    startNamespace = netNamespace();
    enterPrivateNetwork();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::vector<int> rates;
    for (int i = 1; i < argc; ++i)
        rates.push_back(std::atoi(argv[i]));
    if (rates.empty())
        rates = {1000, 5000, 10000, 20000};

    // The memory figure first, from a station process of its own in this namespace (it has the trap
    // port to itself).
    const std::string home = std::to_string(startNamespace);
    char* args[] = {argv[0], const_cast<char*>("memory"), const_cast<char*>(home.c_str()), nullptr};
    pid_t pid = -1;
    int status = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0 || ::waitpid(pid, &status, 0) != pid ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the memory figure's station failed\n");
        return 1;
    }

    QTemporaryDir dir;
    startStation(dir);
    const int stationBuffer = stationReceiveBuffer();

    std::printf("rate/s  sent  kernel-drops  delivered  listed  station-loss  snmptrapd-logged  gui-max-ms  rss-MB\n");
    int peerBuffer = 0;
    for (int rate : rates) {
        QMetaObject::invokeMethod(MainForm->clearTrapsButton, "click");
        QCoreApplication::processEvents();
        const long long drops0 = trapSocketDrops();
        LatencyProbe probe;
        probe.start();
        runStation(argv[0], rate, trapCount, drops0);
        const double worstMs = probe.stop();
        const long long dropped = trapSocketDrops() - drops0;
        const long long delivered = trapCount - dropped;
        const int listed = listedTraps();
        const long long peer = snmptrapdLogged(argv[0], rate, trapCount, dir.path().toStdString(), peerBuffer);
        std::printf("%6d  %5d  %12lld  %9lld  %6d  %12lld  %16lld  %10.1f  %6.1f\n", rate, trapCount, dropped,
                    delivered, listed, delivered - listed, peer, worstMs, statusKb("VmRSS:") / 1024.0);
        std::fflush(stdout);
    }
    std::printf("receive buffer granted: station %d bytes, snmptrapd %d bytes%s\n", stationBuffer, peerBuffer,
                stationBuffer == peerBuffer ? "" : " (they differ: the comparison is not fair)");
    MainForm->close();
    destroyStationWindows();
    return 0;
}
