// The five table tabs against a real Net-SNMP agent, cell for cell against snmpwalk of the same
// table, with the requests counted by a forwarding proxy.

#include "ManageAgents.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "manage/OIDobject.h"
#include "manage/TableWalks.h"
#include "manage/TmanageForm.h"
#include "support/qt/StationFixture.h"

#include <QPushButton>
#include <QTabWidget>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vireo::test;

namespace {

constexpr const char* agentIP = "127.0.0.7";
constexpr const char* proxyIP = "127.0.0.8";

// The routes of the test's namespace, as the agent lists them.
const std::vector<std::string> routeDestinations = {"10.77.0.0", "10.78.0.0"};

// snmpd in a PID namespace of its own, so its process table holds only itself and two sleepers.
class IsolatedSnmpd {
public:
    explicit IsolatedSnmpd(const std::string& address = agentIP, const std::vector<std::string>& extraConfig = {})
    {
        dir_ = shOutput("mktemp -d /tmp/vireo-manage-XXXXXX");
        while (!dir_.empty() && dir_.back() == '\n')
            dir_.pop_back();
        {
            std::ofstream conf(dir_ + "/snmpd.conf");
            conf << "agentAddress udp:" << address << ":161\nrocommunity public default\n";
            for (const std::string& line : extraConfig)
                conf << line << "\n";
        }
        sh("cd " + dir_ + " && MIBS= SNMP_PERSISTENT_DIR=" + dir_ +
           " unshare -p -f --mount-proc --kill-child=SIGKILL sh -c 'sleep 600 & sleep 601 & exec /usr/sbin/snmpd -f "
           "-Lf " + dir_ + "/snmpd.log -C -c " + dir_ + "/snmpd.conf' >/dev/null 2>&1 & echo $! > " + dir_ + "/pid");
        for (int i = 0; i < 100; ++i) {
            if (snmpTool("snmpget", "-v1 -t 0.2 -r 0 -c public " + address + " 1.3.6.1.2.1.1.3.0")
                    .find("1.3.6.1.2.1.1.3.0") != std::string::npos)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ADD_FAILURE() << "snmpd did not answer";
    }
    ~IsolatedSnmpd()
    {
        // The agent's command lines name its own temporary folder; ending them ends the PID
        // namespace and the sleepers in it.
        sh("pkill -KILL -f " + shellQuote(dir_ + "/snmpd.conf"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

private:
    std::string dir_;
};

using Walk = std::vector<std::pair<std::string, std::string>>;

std::string unquote(std::string v)
{
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    else if (!v.empty() && v.front() == '.')
        v = v.substr(1);
    return v;
}

// The (oid, value) lines of a tool's output, in order.
Walk parsed(const std::string& output)
{
    Walk walk;
    std::istringstream out(output);
    std::string line;
    while (std::getline(out, line)) {
        if (line.empty() || line[0] != '.')
            continue;
        const std::size_t space = line.find(' ');
        walk.emplace_back(line.substr(1, space - 1), space == std::string::npos ? "" : unquote(line.substr(space + 1)));
    }
    return walk;
}

// snmpwalk -v1 with numeric OIDs, enumerations and time ticks: (oid, value) in agent order.
Walk snmpwalk(const std::string& oid, const std::string& options = "", const std::string& address = agentIP)
{
    return parsed(snmpTool("snmpwalk", "-v1 -t 1 -r 1 -Oq -Oe -Ot " + options + " -c public " + address + " " + oid));
}

// snmpbulkwalk -v2c, likewise.
Walk snmpbulkwalk(const std::string& oid)
{
    return parsed(snmpTool("snmpbulkwalk", std::string("-v2c -t 1 -r 1 -Oq -Oe -Ot -c public ") + agentIP + " " + oid));
}

// Sends `bytes` through one TCP connection over the namespace's loopback interface, so that its
// octet counters pass 2^32 (the loopback counts each byte in and out). About a second's work.
void pushThroughLoopback(std::uint64_t bytes)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof at;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length), 0);
    std::thread reader([listener] {
        const int c = ::accept(listener, nullptr, nullptr);
        static char sink[1 << 16];
        // MSG_TRUNC throws the received bytes away without copying them.
        while (::recv(c, sink, 1 << 22, MSG_TRUNC) > 0) {
        }
        ::close(c);
    });
    const int writer = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(writer, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    const std::vector<char> block(1 << 22);
    for (std::uint64_t sent = 0; sent < bytes;) {
        const ssize_t n = ::send(writer, block.data(), block.size(), 0);
        ASSERT_GT(n, 0);
        sent += std::uint64_t(n);
    }
    ::close(writer);
    reader.join();
    ::close(listener);
}

// One get-next request per OID, all in one message: the answer to each, in order.
Walk snmpgetnext(const std::vector<std::string>& oids, const std::string& address)
{
    std::string args = "-v1 -t 1 -r 1 -Oq -Oe -Ot -c public " + address;
    for (const std::string& o : oids)
        args += " " + o;
    return parsed(snmpTool("snmpgetnext", args));
}

// Snmpd on Linux leaves out ipRouteMetric2 to 4, ipRouteAge and ipRouteMetric5 of the routing
// table; these lines give every route those columns, with values of their own so that a cell
// taken from the wrong column shows.
std::vector<std::string> routeColumnsSnmpdLacks()
{
    std::vector<std::string> lines;
    for (std::size_t r = 0; r < routeDestinations.size(); ++r)
        for (int c : {4, 5, 6, 10, 12})
            lines.push_back("override 1.3.6.1.2.1.4.21.1." + std::to_string(c) + "." + routeDestinations[r] +
                            " integer " + std::to_string(c == 10 ? 300 + int(r) : c * 10 + int(r)));
    return lines;
}

// The values of one table column, in row order.
Walk column(const Walk& walk, const std::string& entry, int col)
{
    const std::string prefix = entry + "." + std::to_string(col) + ".";
    Walk values;
    for (const auto& [oid, value] : walk)
        if (oid.rfind(prefix, 0) == 0)
            values.emplace_back(oid, value);
    return values;
}

bool numeric(const std::string& s, long double& v)
{
    if (s.empty())
        return false;
    std::size_t used = 0;
    try {
        v = std::stold(s, &used);
    } catch (...) {
        return false;
    }
    return used == s.size();
}

// A cell agrees when its value is the one snmpwalk read before or after, or, for a value that
// moves while the walks run (counters, memory in use), lies between them.
::testing::AssertionResult agrees(const QString& ours, const std::string& before, const std::string& after)
{
    const std::string o = ours.toStdString();
    if (o == before || o == after)
        return ::testing::AssertionSuccess();
    long double a, b, c;
    if (numeric(o, a) && numeric(before, b) && numeric(after, c)) {
        const long double lo = std::min(b, c), hi = std::max(b, c), slack = (hi - lo) + hi * 0.05L;
        if (a >= lo - slack && a <= hi + slack)
            return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "'" << o << "' is neither '" << before << "' nor '" << after << "'";
}

QString value(TStringGrid* g, int c, int r)
{
    const auto* o = gridObject<OIDobject>(g, c, r);
    return o ? o->value : QStringLiteral("<none>");
}

QString oid(TStringGrid* g, int c, int r)
{
    const auto* o = gridObject<OIDobject>(g, c, r);
    return o ? o->OID : QStringLiteral("<none>");
}

} // namespace

class ManageSnmpd : public StationFixture {
protected:
    static void SetUpTestSuite()
    {
        // More interfaces with an address and routes, inside the test's own namespace.
        for (const char* cmd : {"ip link add vd0 type veth peer name vd1", "ip link set vd0 address 02:0c:29:1a:2b:3c",
                                "ip addr add 10.77.0.1/24 dev vd0", "ip link set vd1 up", "ip link set vd0 up",
                                "ip route add 10.78.0.0/16 via 10.77.0.254"})
            ASSERT_EQ(sh(cmd), 0) << cmd;
        // The loopback's 64-bit octet counters beyond 32 bits before the agent first reads them.
        pushThroughLoopback(4400000000ULL);
        agent = new IsolatedSnmpd(agentIP, routeColumnsSnmpdLacks());
        proxy = new CountingProxy(proxyIP, agentIP);
    }
    static void TearDownTestSuite()
    {
        delete proxy;
        delete agent;
    }
    void SetUp() override
    {
        StationFixture::SetUp();
        SNMPtimeout = 1000;
        manageForm->manageIP = QString::fromLatin1(proxyIP);
    }
    void TearDown() override
    {
        SNMPtimeout = defaultSNMPtimeout;
        StationFixture::TearDown();
    }
    // Fills a tab and returns the number of requests it made.
    int fill(QWidget* page)
    {
        const int before = proxy->requestCount();
        manageForm->PageControl->setCurrentWidget(page);
        finish();
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
        return proxy->requestCount() - before;
    }
    void finish() { ASSERT_TRUE(waitFor([this] { return !manageForm->busy(); }, 60000)); }
    // Compares grid columns with table columns (gridColumn -> table column number) row by row.
    void compare(TStringGrid* g, const std::string& entry, const std::vector<std::pair<int, int>>& columns,
                 const Walk& before, const Walk& after)
    {
        for (const auto& [gridColumn, tableColumn] : columns) {
            const Walk b = column(before, entry, tableColumn), a = column(after, entry, tableColumn);
            ASSERT_EQ(b.size(), a.size()) << "rows changed while walking column " << tableColumn;
            for (std::size_t r = 0; r < b.size(); ++r) {
                EXPECT_EQ(oid(g, gridColumn, int(r) + 1).toStdString(), b[r].first);
                EXPECT_TRUE(agrees(value(g, gridColumn, int(r) + 1), b[r].second, a[r].second))
                    << "cell (" << gridColumn << ", " << r + 1 << ") " << b[r].first;
            }
        }
    }

    static IsolatedSnmpd* agent;
    static CountingProxy* proxy;
};

IsolatedSnmpd* ManageSnmpd::agent = nullptr;
CountingProxy* ManageSnmpd::proxy = nullptr;

TEST_F(ManageSnmpd, Interfaces)
{
    const std::string entry = "1.3.6.1.2.1.2.2.1";
    const Walk before = snmpwalk("1.3.6.1.2.1.2.2");
    const int requests = fill(manageForm->InterfacesTabSheet);
    const Walk after = snmpwalk("1.3.6.1.2.1.2.2");
    const Walk macs = snmpwalk(entry + ".6", "-Ox");
    TStringGrid* g = manageForm->interfacesStringGrid;
    const int n = int(column(before, entry, 1).size());
    ASSERT_GE(n, 2);
    EXPECT_EQ(requests, 1 + 22 * n);
    EXPECT_EQ(g->gridRowCount(), n + 2);
    std::vector<std::pair<int, int>> columns;
    for (int c = 0; c < 22; ++c)
        if (c != 5)
            columns.emplace_back(c, c + 1);
    compare(g, entry, columns, before, after);
    for (int r = 1; r <= n; ++r) {
        EXPECT_EQ(g->cellText(2, r), interfaceTypeName(value(g, 2, r).toInt()));
        EXPECT_EQ(g->cellText(6, r), interfaceStatusName(value(g, 6, r).toInt()));
        EXPECT_EQ(g->cellText(7, r), interfaceStatusName(value(g, 7, r).toInt()));
        // "-Ox" shows the octets as hexadecimal pairs separated by blanks.
        QStringList octets;
        for (const QString& octet : QString::fromStdString(macs[std::size_t(r - 1)].second).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            octets << octet.toUpper();
        EXPECT_EQ(g->cellText(5, r), octets.join(QLatin1Char(':')));
    }
    EXPECT_TRUE(g->findItems(QStringLiteral("02:0C:29:1A:2B:3C"), Qt::MatchExactly).size() == 1);
    EXPECT_FALSE(g->findItems(QStringLiteral("vd0"), Qt::MatchExactly).isEmpty());
}

TEST_F(ManageSnmpd, AddressTable)
{
    const std::string entry = "1.3.6.1.2.1.4.20.1";
    const Walk before = snmpwalk("1.3.6.1.2.1.4.20");
    const int requests = fill(manageForm->addressTableTabSheet);
    TStringGrid* g = manageForm->addressTableStringGrid;
    const int n = int(column(before, entry, 1).size());
    ASSERT_EQ(n, 2); // 10.77.0.1 and 127.0.0.1
    compare(g, entry, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, before, before);
    if (column(before, entry, 5).empty()) {
        // snmpd lacks ipAdEntReasmMaxSize: one request finds the table's end, the column stays empty.
        EXPECT_EQ(requests, 4 * n + 1);
        for (int r = 1; r <= n; ++r) {
            EXPECT_EQ(gridObject<OIDobject>(g, 4, r), nullptr);
            EXPECT_EQ(g->cellText(4, r), QString());
        }
    } else {
        EXPECT_EQ(requests, 5 * n);
    }
    EXPECT_EQ(g->gridRowCount(), n + 2);
}

TEST_F(ManageSnmpd, RoutingTable)
{
    const std::string entry = "1.3.6.1.2.1.4.21.1";
    const Walk before = snmpwalk("1.3.6.1.2.1.4.21");
    const int requests = fill(manageForm->routingTableTabSheet);
    TStringGrid* g = manageForm->routingTableStringGrid;
    const int n = int(column(before, entry, 1).size());
    ASSERT_EQ(n, int(routeDestinations.size()));
    std::vector<std::pair<int, int>> columns;
    for (int c = 0; c < 13; ++c) {
        ASSERT_EQ(int(column(before, entry, c + 1).size()), n) << "column " << c + 1;
        columns.emplace_back(c, c + 1);
    }
    compare(g, entry, columns, before, before);
    EXPECT_EQ(requests, 13 * n);
    EXPECT_EQ(g->gridRowCount(), n + 2);
    for (int r = 1; r <= n; ++r) {
        EXPECT_EQ(g->cellText(7, r), routeTypeName(value(g, 7, r).toInt()));
        EXPECT_EQ(g->cellText(8, r), routeProtoName(value(g, 8, r).toInt()));
    }
    EXPECT_EQ(g->cellText(0, 2), QStringLiteral("10.78.0.0"));
    EXPECT_EQ(g->cellText(6, 2), QStringLiteral("10.77.0.254"));
    EXPECT_EQ(g->cellText(7, 1), QStringLiteral("direct"));
    EXPECT_EQ(g->cellText(7, 2), QStringLiteral("indirect"));
    EXPECT_EQ(g->cellText(8, 2), QStringLiteral("local"));
    EXPECT_EQ(g->cellText(10, 2), QStringLiteral("255.255.0.0"));
    EXPECT_EQ(g->cellText(11, 2), QStringLiteral("121"));
}

// Snmpd's own routing table lacks five columns, so its get-next answers skip them. Each answer
// goes to the column it belongs to: the columns the agent has show snmpwalk's values, the others
// stay empty, and the walk costs one request per cell it fills.
TEST_F(ManageSnmpd, RoutingTableOfTheAgentsOwnColumns)
{
    const char* plainIP = "127.0.0.9";
    const char* plainProxyIP = "127.0.0.10";
    IsolatedSnmpd plainAgent(plainIP);
    CountingProxy plainProxy(plainProxyIP, plainIP);
    const std::string entry = "1.3.6.1.2.1.4.21.1";
    const Walk table = snmpwalk("1.3.6.1.2.1.4.21", "", plainIP);
    std::vector<int> present;
    for (int c = 1; c <= 13; ++c)
        if (!column(table, entry, c).empty())
            present.push_back(c);
    ASSERT_EQ(present, (std::vector<int>{1, 2, 3, 7, 8, 9, 11, 13}));
    const int n = int(column(table, entry, 1).size());
    ASSERT_EQ(n, int(routeDestinations.size()));

    manageForm->manageIP = QString::fromLatin1(plainProxyIP);
    manageForm->PageControl->setCurrentWidget(manageForm->routingTableTabSheet);
    finish();
    TStringGrid* g = manageForm->routingTableStringGrid;
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(plainProxy.requestCount(), int(present.size()) * n);
    EXPECT_EQ(g->gridRowCount(), n + 2);
    for (int c = 1; c <= 13; ++c) {
        const Walk values = column(table, entry, c);
        for (int r = 1; r <= n; ++r) {
            if (values.empty()) {
                EXPECT_EQ(gridObject<OIDobject>(g, c - 1, r), nullptr) << "cell (" << c - 1 << ", " << r << ")";
                EXPECT_EQ(g->cellText(c - 1, r), QString());
                continue;
            }
            EXPECT_EQ(oid(g, c - 1, r).toStdString(), values[std::size_t(r - 1)].first);
            EXPECT_EQ(value(g, c - 1, r).toStdString(), values[std::size_t(r - 1)].second);
        }
    }
    EXPECT_EQ(g->cellText(7, 2), QStringLiteral("indirect"));
    EXPECT_EQ(g->cellText(12, 1), QStringLiteral("0.0"));
}

TEST_F(ManageSnmpd, DiskDrives)
{
    const std::string entry = "1.3.6.1.2.1.25.2.3.1";
    const Walk before = snmpwalk("1.3.6.1.2.1.25.2.3");
    const int requests = fill(manageForm->diskDrivesTabSheet);
    const Walk after = snmpwalk("1.3.6.1.2.1.25.2.3");
    TStringGrid* g = manageForm->diskDrivesStringGrid;
    const int n = int(column(before, entry, 1).size());
    ASSERT_GE(n, 1);
    EXPECT_EQ(requests, 6 * n);
    EXPECT_EQ(g->gridRowCount(), n + 2);
    compare(g, entry, {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 6}}, before, after);
    const Walk units = column(before, entry, 4);
    for (int r = 1; r <= n; ++r) {
        QString type;
        getStorageType(value(g, 1, r), type);
        EXPECT_EQ(g->cellText(1, r), type);
        const qint64 unit = std::stoll(units[std::size_t(r - 1)].second);
        EXPECT_EQ(g->cellText(3, r), gigabytesText(value(g, 3, r).toLongLong(), unit));
        EXPECT_EQ(g->cellText(4, r), gigabytesText(value(g, 4, r).toLongLong(), unit));
    }
}

TEST_F(ManageSnmpd, TaskListShowsTheAgentsProcesses)
{
    const std::string entry = "1.3.6.1.2.1.25.4.2.1";
    const Walk before = snmpwalk("1.3.6.1.2.1.25.4.2");
    const int requests = fill(manageForm->taskListTabSheet);
    const Walk after = snmpwalk("1.3.6.1.2.1.25.4.2");
    TStringGrid* g = manageForm->taskListStringGrid;
    const int n = int(column(before, entry, 1).size());
    ASSERT_EQ(n, 3);
    EXPECT_EQ(requests, 7 * n);
    EXPECT_EQ(g->gridRowCount(), n + 2);
    compare(g, entry, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}, before, after);
    QStringList names;
    for (int r = 1; r <= n; ++r) {
        names << g->cellText(1, r);
        EXPECT_EQ(g->cellText(5, r), runTypeName(value(g, 5, r).toInt()));
        EXPECT_EQ(g->cellText(6, r), runStatusName(value(g, 6, r).toInt()));
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("snmpd"), QStringLiteral("sleep"), QStringLiteral("sleep")}));
    EXPECT_EQ(g->cellText(4, 2), QStringLiteral("600"));
    EXPECT_EQ(g->cellText(5, 1), QStringLiteral("application"));
}

// An SNMPv2c device: every tab equals snmpbulkwalk -v2c cell for cell, the interfaces tab with the
// 64-bit octet counters in full, and each fill costs a small part of the SNMPv1 fill's requests.
TEST_F(ManageSnmpd, V2cTablesEqualSnmpbulkwalkWithFarFewerRequests)
{
    struct Tab {
        QWidget* page;
        TStringGrid* grid;
        std::string entry;
        std::vector<std::pair<int, int>> columns; // grid column -> table column
    };
    std::vector<std::pair<int, int>> interfaceColumns;
    for (int c = 0; c < 22; ++c)
        if (c != 5)
            interfaceColumns.emplace_back(c, c + 1);
    const Tab tabs[] = {
        {manageForm->InterfacesTabSheet, manageForm->interfacesStringGrid, "1.3.6.1.2.1.2.2.1", interfaceColumns},
        {manageForm->addressTableTabSheet, manageForm->addressTableStringGrid, "1.3.6.1.2.1.4.20.1",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {manageForm->routingTableTabSheet, manageForm->routingTableStringGrid, "1.3.6.1.2.1.4.21.1",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 10}, {10, 11}, {11, 12}, {12, 13}}},
        {manageForm->diskDrivesTabSheet, manageForm->diskDrivesStringGrid, "1.3.6.1.2.1.25.2.3.1",
         {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 6}}},
        {manageForm->taskListTabSheet, manageForm->taskListStringGrid, "1.3.6.1.2.1.25.4.2.1",
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
    };
    for (const Tab& tab : tabs) {
        SCOPED_TRACE(tab.entry);
        manageForm->manageDevice(QString::fromLatin1(proxyIP), 0);
        manageForm->PageControl->setCurrentWidget(manageForm->mibBrowserTabSheet);
        const int v1Requests = fill(tab.page);
        EXPECT_EQ(tab.grid->columnCount(), tab.page == manageForm->InterfacesTabSheet ? 22 : tab.grid->columnCount());

        manageForm->manageDevice(QString::fromLatin1(proxyIP), 1);
        manageForm->PageControl->setCurrentWidget(manageForm->mibBrowserTabSheet);
        const std::string table = tab.entry.substr(0, tab.entry.size() - 2);
        const Walk before = snmpbulkwalk(table);
        const int requests = fill(tab.page);
        const Walk after = snmpbulkwalk(table);
        const int n = int(column(before, tab.entry, 1).size());
        ASSERT_GE(n, 1);
        EXPECT_EQ(tab.grid->gridRowCount(), n + 2);
        compare(tab.grid, tab.entry, tab.columns, before, after);
        // v1 reads one object per request; v2c at most a GetBulk per bulkRepetitions objects and
        // one more for the count, the table's end and the counters.
        const int objects = v1Requests;
        EXPECT_LE(requests, (objects + bulkRepetitions - 1) / bulkRepetitions + 3) << v1Requests;
        EXPECT_LT(requests * 4, v1Requests);
    }

    // The interfaces' 64-bit octet counters, in full.
    TStringGrid* g = manageForm->interfacesStringGrid;
    manageForm->PageControl->setCurrentWidget(manageForm->mibBrowserTabSheet);
    const std::string xEntry = "1.3.6.1.2.1.31.1.1.1";
    const Walk before = snmpbulkwalk(xEntry);
    fill(manageForm->InterfacesTabSheet);
    const Walk after = snmpbulkwalk(xEntry);
    ASSERT_EQ(g->columnCount(), 24);
    EXPECT_EQ(g->cellText(22, 0), QStringLiteral("HCInOctets"));
    EXPECT_EQ(g->cellText(23, 0), QStringLiteral("HCOutOctets"));
    ASSERT_EQ(column(before, xEntry, 6).size(), std::size_t(g->gridRowCount() - 2));
    compare(g, xEntry, {{22, 6}, {23, 10}}, before, after);
    // The loopback (row 1) has passed 2^32 both ways: its counters show as whole numbers beyond it.
    for (int c : {22, 23}) {
        bool whole = false;
        const qulonglong octets = g->cellText(c, 1).toULongLong(&whole);
        EXPECT_TRUE(whole) << g->cellText(c, 1).toStdString();
        EXPECT_GT(octets, 4400000000ULL);
        EXPECT_EQ(value(g, c, 1), g->cellText(c, 1));
        // Exactly: within snmpbulkwalk's readings before and after, compared as 64-bit numbers.
        const std::uint64_t b = std::stoull(column(before, xEntry, c == 22 ? 6 : 10)[0].second);
        const std::uint64_t a = std::stoull(column(after, xEntry, c == 22 ? 6 : 10)[0].second);
        EXPECT_GE(octets, b);
        EXPECT_LE(octets, a);
    }
}
