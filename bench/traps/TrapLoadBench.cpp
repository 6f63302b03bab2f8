// Trap load bench: runs the whole station in a private network namespace of its own and has a
// second process send 20,000 SNMPv1 traps at each of several steady rates. Per rate it reports
// what the kernel dropped at the station's socket (receive buffer full), what the station lost
// after the kernel delivered it (should always be 0), the GUI thread's longest answer time to an
// event posted from another thread, and the memory in use.
//
//   trap_load_bench [rate ...]          (default rates: 1000 2000 4000 8000 16000)
//   trap_load_bench send <rate> <count> <ns> (the sender; started by the bench itself)

#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "core/GuiThread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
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

using Clock = std::chrono::steady_clock;
constexpr int trapCount = 20000;

void enterPrivateNetwork()
{
    if (::geteuid() == 0 ? ::unshare(CLONE_NEWNET) != 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::perror("unshare: refusing to send traps outside a private network namespace");
        std::exit(2);
    }
    if (std::system("ip link set lo up") != 0) {
        std::fprintf(stderr, "cannot bring lo up in the private namespace\n");
        std::exit(2);
    }
}

// One SNMPv1 trap: enterprise 1.3.6.1.4.1.8072.3.2.10, agent 10.0.0.5, link down, one binding
// ifIndex.<n> = <n>, time-stamp = sequence number (so every datagram differs).
std::string trapDatagram(std::uint32_t seq)
{
    auto item = [](unsigned char tag, const std::string& content) {
        return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
    };
    const std::string enterprise("\x2b\x06\x01\x04\x01\xbf\x08\x03\x02\x0a", 10);
    std::string ticks(4, '\0');
    for (int i = 0; i < 4; ++i)
        ticks[i] = static_cast<char>(seq >> (24 - 8 * i));
    const std::string binding = item(0x30, item(0x06, std::string("\x2b\x06\x01\x02\x01\x02\x02\x01\x01\x02", 10)) +
                                               item(0x02, std::string("\x02", 1)));
    const std::string pdu = item(0x06, enterprise) + item(0x40, std::string("\x0a\x00\x00\x05", 4)) +
        item(0x02, "\x02") + item(0x02, std::string("\x00", 1)) + item(0x43, ticks) + item(0x30, binding);
    return item(0x30, item(0x02, std::string("\x00", 1)) + item(0x04, "public") + item(0xa4, pdu));
}

int sender(int rate, int count)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(162);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        const auto due = start + std::chrono::nanoseconds(static_cast<long long>(i) * 1000000000LL / rate);
        while (Clock::now() < due)
            std::this_thread::sleep_until(due);
        const std::string d = trapDatagram(static_cast<std::uint32_t>(i));
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
            std::perror("sendto");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::fprintf(stderr, "  sender: %d traps in %.2f s (%.0f/s)\n", count, seconds, count / seconds);
    return 0;
}

// The drops column of /proc/net/udp for the socket bound to port 162.
long long trapSocketDrops()
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string sl, local;
        f >> sl >> local;
        if (local.size() >= 5 && local.substr(local.size() - 5) == ":00A2") {
            std::string field, last;
            while (f >> field)
                last = field;
            return std::stoll(last);
        }
    }
    return -1;
}

long long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key));
    return -1;
}

// Posts an event to the GUI thread every 20 ms and records the longest time until it ran.
class LatencyProbe {
public:
    void start()
    {
        worst_ = 0;
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto posted = Clock::now();
                runOnGui([this, posted] {
                    const long long us =
                        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - posted).count();
                    if (us > worst_)
                        worst_ = us;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    long long stop()
    {
        stop_ = true;
        thread_.join();
        QCoreApplication::processEvents();
        return worst_;
    }

private:
    std::thread thread_;
    std::atomic<bool> stop_ {false};
    std::atomic<long long> worst_ {0};
};

ino_t netNamespace()
{
    struct stat st {};
    return ::stat("/proc/self/ns/net", &st) == 0 ? st.st_ino : 0;
}

// The namespace the bench started in; the sender refuses to run there.
ino_t startNamespace = 0;

int listedTraps()
{
    return MainForm->trapGrid->gridRowCount() - 2;
}

} // namespace

int main(int argc, char** argv)
{
    // The sender only ever runs inside the bench's private namespace, never in the one it started in.
    if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
        const ino_t own = netNamespace();
        if (own == 0 || std::to_string(own) == argv[4] || std::atoll(argv[4]) == 0) {
            std::fprintf(stderr, "the sender runs only inside the bench's private network namespace\n");
            return 2;
        }
        return sender(std::atoi(argv[2]), std::atoi(argv[3]));
    }

    startNamespace = netNamespace();
    enterPrivateNetwork();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    std::vector<int> rates;
    for (int i = 1; i < argc; ++i)
        rates.push_back(std::atoi(argv[i]));
    if (rates.empty())
        rates = {1000, 2000, 4000, 8000, 16000};

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    QDir().mkpath(QStringLiteral("config"));
    {
        QFile list(QStringLiteral("config/MIBs.txt"));
        list.open(QIODevice::WriteOnly);
        for (const char* m : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
            list.write(QByteArray(VIREO_MIB_DIR) + '/' + m + ".mib\r\n");
    }
    createStationWindows();
    MainForm->show();
    QThread::msleep(200);
    QCoreApplication::processEvents();

    std::printf("rate/s  sent  kernel-drops  delivered  listed  station-loss  gui-max-ms  rss-MB  peak-MB\n");
    for (int rate : rates) {
        QMetaObject::invokeMethod(MainForm->clearTrapsButton, "click");
        QCoreApplication::processEvents();
        const long long drops0 = trapSocketDrops();
        LatencyProbe probe;
        probe.start();

        std::string send = "send", r = std::to_string(rate), n = std::to_string(trapCount),
                    home = std::to_string(startNamespace);
        char* args[] = {argv[0], send.data(), r.data(), n.data(), home.data(), nullptr};
        pid_t pid = -1;
        if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
            std::perror("posix_spawn");
            return 1;
        }
        // The station's own event loop runs meanwhile; a timer checks the progress.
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
            // Done when everything the kernel kept is listed, or nothing moved for 2 s.
            if (senderDone &&
                (now + trapSocketDrops() - drops0 >= trapCount || Clock::now() - lastChange > std::chrono::seconds(2)))
                loop.quit();
        });
        check.start(50);
        loop.exec();
        const long long worstUs = probe.stop();
        const long long dropped = trapSocketDrops() - drops0;
        const long long delivered = trapCount - dropped;
        const int listed = listedTraps();
        std::printf("%6d  %5d  %12lld  %9lld  %6d  %12lld  %10.1f  %6.1f  %7.1f\n", rate, trapCount, dropped, delivered,
                    listed, delivered - listed, worstUs / 1000.0, statusKb("VmRSS:") / 1024.0,
                    statusKb("VmHWM:") / 1024.0);
        std::fflush(stdout);
    }
    MainForm->close();
    destroyStationWindows();
    return 0;
}
