/*
 * Creates one SNMP agent for each entry of agents(), once per process, and runs every test's
 * station against them. SetUpTestSuite occupies the trap port, sets up the subnet and fills
 * `running`; SetUp then lets the base class prepare the station and calls start() on the agents.
 * row, allRows and deviceCount read the registry behind MainForm, so they need a station that is
 * set up, while sysNameAnswer only turns request bytes into reply bytes.
 */
#include "DiscoveryFixture.h"

#include "core/DeviceRegistry.h"
#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "protocol/TIdSNMP.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>

using namespace vireo::test;

namespace {
// Filled once, in the order of agents(), so agent(i) belongs to agents()[i]. The pointers keep
// references from agent() valid while the vector grows.
std::vector<std::unique_ptr<SnmpAgent>> running;

// These tests need no traps: holding the trap port keeps the station's receiver from listening,
// and the close sequence from waiting for it.
void holdTrapPort()
{
    // Static and not closed here, so the port stays taken for later suites in the same process.
    static int fd = -1;
    if (fd >= 0)
        return;
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The zeroed address is INADDR_ANY, which takes the port on all local IPv4 addresses.
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(162);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
}
}

const std::vector<DiscoveryFixture::Agent>& DiscoveryFixture::agents()
{
    static const std::vector<Agent> list = {
        {"10.77.1.10", "edge-gw", "Cisco IOS Software, C2600 Software, Router", "1.3.6.1.4.1.9.1.209", "Router",
         "Cisco Systems"},
        {"10.77.1.20", "lab-laser", "HP ETHERNET MULTI-ENVIRONMENT", "1.3.6.1.4.1.11.2.3.9.1", "Printer",
         "Hewlett-Packard"},
        {"10.77.1.30", "FILES", "Hardware: x86 Family 6 - Software: Windows 2000 Server", "1.3.6.1.4.1.311.1.1.3.1.2",
         "Server", "Microsoft"},
        {"10.77.1.40", "vireo-agent", "Linux vireo-agent 6.1.0 x86_64", "1.3.6.1.4.1.8072.3.2.10", "unknown",
         "Net-SNMP"},
    };
    return list;
}

SnmpAgent& DiscoveryFixture::agent(int i)
{
    // An index past the end throws std::out_of_range; so does a negative one, as the cast makes it
    // huge.
    return *running.at(static_cast<std::size_t>(i));
}

void DiscoveryFixture::SetUpTestSuite()
{
    // GoogleTest calls this for every suite that uses the fixture; only the first call has work to
    // do.
    if (!running.empty())
        return;
    holdTrapPort();
    addSilentSubnet("10.77.1.0/24");
    for (const Agent& a : agents()) {
        addAddress(std::string(a.ip) + "/32");
        AgentOptions o;
        o.address = a.ip;
        o.sysName = a.name;
        o.sysDescr = a.descr;
        o.sysObjectID = a.objectId;
        running.push_back(std::make_unique<SnmpAgent>(o));
    }
}

// The agents are kept in `running` for the next suite.
void DiscoveryFixture::TearDownTestSuite() {}

void DiscoveryFixture::prepareWorkingDirectory(const QString& dir)
{
    QFile table(QStringLiteral(VIREO_SOURCE_DIR "/station/data/config/Enterprises.txt"));
    // A failed assertion returns from this function, so neither file is written then.
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    writeFile(QStringLiteral("config/Enterprises.txt"), table.readAll());
    writeFile(QStringLiteral("config/options.txt"), "0\r\n150\r\n150\r\n");
}

void DiscoveryFixture::SetUp()
{
    StationFixture::SetUp();
    for (auto& a : running)
        a->start();
}

QStringList DiscoveryFixture::row(const QString& ip)
{
    DeviceRegistry& reg = MainForm->registry();
    const int r = reg.deviceExists(ip);
    QStringList cells;
    // Row 0 holds no device, so a result of 0 or below gives the empty list.
    if (r > 0)
        for (int c = 0; c < DeviceRegistry::columns; ++c)
            cells << reg.cell(c, r);
    return cells;
}

std::vector<QStringList> DiscoveryFixture::allRows()
{
    DeviceRegistry& reg = MainForm->registry();
    std::vector<QStringList> rows;
    for (int r = 1; r < reg.rowCount(); ++r) {
        // Rows without a record are skipped, so an index in the result can be lower than the grid
        // row suggests.
        if (!reg.hasRecord(r))
            continue;
        QStringList cells;
        for (int c = 0; c < DeviceRegistry::columns; ++c)
            cells << reg.cell(c, r);
        rows.push_back(cells);
    }
    return rows;
}

std::string DiscoveryFixture::sysNameAnswer(const Datagram& request, const std::string& value)
{
    TIdSNMP client;
    client.requestMsg.parseResponse(request.bytes);
    TSNMPInfo& m = client.responseMsg;
    // The reset comes before the copies, which it would otherwise wipe. The request ID must be the
    // request's own, since an SNMP manager pairs answers with requests by it.
    m.reset();
    m.version = client.requestMsg.version;
    m.requestId = client.requestMsg.requestId;
    m.pduType = 162;
    m.addBinding("1.3.6.1.2.1.1.5.0", value, 0x04);
    return m.encode();
}

int DiscoveryFixture::deviceCount()
{
    return MainForm->registry().deviceCount();
}

bool DiscoveryFixture::waitRecordingStatus(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // The text is recorded before the condition is tested, so the status that goes with
        // success is kept. Only consecutive repeats are dropped: A, A, B, A gives A, B, A. The
        // list is not cleared here, so a second wait appends to it.
        const QString s = statusText();
        if (statuses.isEmpty() || statuses.back() != s)
            statuses << s;
        // Tested before the deadline, so even a time-out of 0 checks the condition once.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}
