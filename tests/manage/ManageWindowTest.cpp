#include "ManageAgents.h"
#include "../mib/MibFixture.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/LabeledEdit.h"
#include "core/TMainForm.h"
#include "dialogs/TinfoForm.h"
#include "manage/MibResultModels.h"
#include "manage/MibTreeModel.h"
#include "manage/OIDobject.h"
#include "manage/TableWalks.h"
#include "manage/TmanageForm.h"
#include "manage/TsnmpSetForm.h"
#include "mib/ISnmpMib.h"
#include "mib/TAgent.h"
#include "protocol/Ber.h"
#include "traps/TrapOptionsSheet.h"
#include "support/qt/StationFixture.h"

#include <QLocale>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QLabel>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QTreeView>
#include <QTableView>
#include <QRadioButton>
#include <QStackedWidget>
#include <QLineEdit>
#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace vireo::test;
using Objects = std::vector<AgentObject>;

namespace {

constexpr const char* scriptedIP = "127.0.0.5";

AgentObject integer(const std::string& oid, int v)
{
    return {oid, ValueTag::Integer, std::to_string(v)};
}
AgentObject text(const std::string& oid, const std::string& v)
{
    return {oid, ValueTag::OctetString, v};
}

// A complete ifTable of n interfaces (index i: "eth<i>", type 6, MAC 00:0C:29:1A:2B:i).
Objects ifTable(int n, int ifNumber)
{
    Objects o = {integer("1.3.6.1.2.1.2.1.0", ifNumber)};
    for (int col = 1; col <= 22; ++col)
        for (int i = 1; i <= n; ++i) {
            const std::string oid = "1.3.6.1.2.1.2.2.1." + std::to_string(col) + "." + std::to_string(i);
            switch (col) {
            case 2: o.push_back(text(oid, "eth" + std::to_string(i))); break;
            case 3: o.push_back(integer(oid, 6)); break;
            case 6: o.push_back(text(oid, std::string("\x00\x0c\x29\x1a\x2b", 5) + char(i))); break;
            case 7: o.push_back(integer(oid, i == 2 ? 4 : 1)); break;
            case 8: o.push_back(integer(oid, i == 2 ? 7 : 2)); break;
            case 22: o.push_back({oid, ValueTag::ObjectId, "0.0"}); break;
            case 10: case 16: o.push_back({oid, ValueTag::Counter, std::to_string(1000 * i + col)}); break;
            case 9: o.push_back({oid, ValueTag::TimeTicks, std::to_string(500 + i)}); break;
            default: o.push_back(integer(oid, 100 * col + i));
            }
        }
    o.push_back(integer("1.3.6.1.2.1.4.1.0", 2)); // ipForwarding follows the table
    return o;
}

// ipAddrTable rows for the given addresses; `columns` of the five.
Objects addrTable(const std::vector<std::string>& addresses, int columns = 5)
{
    Objects o;
    for (int col = 1; col <= columns; ++col)
        for (std::size_t i = 0; i < addresses.size(); ++i) {
            const std::string oid = "1.3.6.1.2.1.4.20.1." + std::to_string(col) + "." + addresses[i];
            if (col == 1 || col == 3)
                o.push_back({oid, ValueTag::IpAddress, col == 1 ? addresses[i] : "255.255.255.0"});
            else
                o.push_back(integer(oid, col == 2 ? int(i) + 1 : col == 4 ? 1 : 1500));
        }
    return o;
}

QString cell(TStringGrid* g, int c, int r)
{
    return g->cellText(c, r);
}

QString descriptorOid(TStringGrid* g, int c, int r)
{
    const auto* o = gridObject<OIDobject>(g, c, r);
    return o ? o->OID : QStringLiteral("<none>");
}

QString descriptorValue(TStringGrid* g, int c, int r)
{
    const auto* o = gridObject<OIDobject>(g, c, r);
    return o ? o->value : QStringLiteral("<none>");
}


// A size text as the station shows it, with the regional decimal separator.
QString gb(const char* whole, const char* decimals)
{
    return QString::fromLatin1(whole) + QLocale::system().decimalPoint() + QString::fromLatin1(decimals) + QStringLiteral("GB");
}

} // namespace

class ManageWindow : public StationFixture {
protected:
    void SetUp() override
    {
        StationFixture::SetUp();
        SNMPtimeout = 150;
        manageForm->manageIP = QString::fromLatin1(scriptedIP);
    }
    void TearDown() override
    {
        SNMPtimeout = defaultSNMPtimeout;
        StationFixture::TearDown();
    }
    // Runs a tab's fill through its Show button; failures reach the scripted error box.
    void show(QPushButton* button)
    {
        prompts.clear();
        button->click();
        finish();
    }
    // Fills every table tab of the scripted device, spoken to in the version; each grid's contents.
    std::vector<QStringList> fillTables(int version);
    // Waits until the window's fills, Gets and Sets have ended.
    void finish()
    {
        ASSERT_TRUE(waitFor([] { return !manageForm->busy() && !snmpSetForm->busy(); }, 30000));
    }
    static int rows(TStringGrid* g) { return g->gridRowCount(); }
};

TEST_F(ManageWindow, InterfacesCountZeroOrNotANumberStopsAfterTheGet)
{
    for (const AgentObject& count : {integer("1.3.6.1.2.1.2.1.0", 0), text("1.3.6.1.2.1.2.1.0", "abc")}) {
        ScriptedAgent agent(scriptedIP, {count, integer("1.3.6.1.2.1.2.2.1.1.1", 1)});
        show(manageForm->showButtonInterfaces);
        EXPECT_EQ(agent.requestCount(), 1);
        EXPECT_EQ(rows(manageForm->interfacesStringGrid), 2);
        EXPECT_EQ(cell(manageForm->interfacesStringGrid, 21, 0), QStringLiteral("Specific"));
        EXPECT_TRUE(prompts.all.isEmpty());
    }
}

TEST_F(ManageWindow, InterfacesSilentDeviceShowsHeadingsOnly)
{
    manageForm->manageIP = QStringLiteral("127.0.0.9");
    show(manageForm->showButtonInterfaces);
    EXPECT_EQ(rows(manageForm->interfacesStringGrid), 2);
    EXPECT_EQ(cell(manageForm->interfacesStringGrid, 0, 0), QStringLiteral("Index"));
    EXPECT_TRUE(prompts.all.isEmpty());
}

TEST_F(ManageWindow, InterfacesCompleteTableOfTwo)
{
    ScriptedAgent agent(scriptedIP, ifTable(2, 2));
    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
    finish();
    TStringGrid* g = manageForm->interfacesStringGrid;
    EXPECT_EQ(agent.requestCount(), 45);
    ASSERT_EQ(rows(g), 4);
    EXPECT_EQ(cell(g, 1, 2), QStringLiteral("eth2"));
    EXPECT_EQ(descriptorOid(g, 1, 2), QStringLiteral("1.3.6.1.2.1.2.2.1.2.2"));
    EXPECT_EQ(cell(g, 2, 1), QStringLiteral("ethernetCsmacd"));
    EXPECT_EQ(descriptorValue(g, 2, 1), QStringLiteral("6"));
    EXPECT_EQ(cell(g, 5, 1), QStringLiteral("00:0C:29:1A:2B:01"));
    EXPECT_EQ(descriptorValue(g, 5, 1), QStringLiteral("00:0C:29:1A:2B:01"));
    EXPECT_EQ(cell(g, 6, 2), QStringLiteral("unknown")); // admin status 4
    EXPECT_EQ(cell(g, 7, 2), QStringLiteral("unknown")); // oper status 7
    EXPECT_EQ(cell(g, 7, 1), QStringLiteral("down"));
    EXPECT_EQ(cell(g, 8, 2), QStringLiteral("502"));
    EXPECT_EQ(cell(g, 21, 2), QStringLiteral("0.0"));
    EXPECT_EQ(cell(g, 0, 3), QString());
    EXPECT_EQ(gridObject<OIDobject>(g, 0, 3), nullptr);
    EXPECT_TRUE(prompts.all.isEmpty());

    // Each column is as wide as its widest text, heading included: nothing is cut, and a column of
    // short numbers is narrower than the grid's default width.
    processEvents();
    for (int c = 0; c < g->columnCount(); ++c)
        for (int r = 0; r < rows(g); ++r)
            EXPECT_GT(g->columnWidth(c), g->fontMetrics().horizontalAdvance(cell(g, c, r))) << c << " " << r;
    EXPECT_LT(g->columnWidth(0), 100);

    // A second fill starts from the reset, and the first request is the count's get.
    show(manageForm->showButtonInterfaces);
    EXPECT_EQ(agent.requestCount(), 90);
    EXPECT_EQ(rows(g), 4);
    EXPECT_EQ(agent.requests()[45], std::make_pair(int(ValueTag::GetRequest), std::string("1.3.6.1.2.1.2.1.0")));
}

TEST_F(ManageWindow, InterfacesLostAnswerInTypeColumnReachesTheErrorBox)
{
    ScriptedAgent agent(scriptedIP, ifTable(2, 2));
    agent.dropRequests({6}); // get, 2 x index, 2 x description, then Type of interface 1
    show(manageForm->showButtonInterfaces);
    TStringGrid* g = manageForm->interfacesStringGrid;
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("'no answer' is not a valid integer value")});
    EXPECT_EQ(agent.requestCount(), 6);
    EXPECT_EQ(rows(g), 4);
    EXPECT_EQ(cell(g, 1, 2), QStringLiteral("eth2"));
    EXPECT_EQ(cell(g, 2, 1), QString());
}

TEST_F(ManageWindow, InterfacesLostAnswerInPlainColumnGoesOnFromTheEmptyOid)
{
    ScriptedAgent agent(scriptedIP, ifTable(2, 2));
    agent.dropRequests({4}); // description of interface 1
    show(manageForm->showButtonInterfaces);
    TStringGrid* g = manageForm->interfacesStringGrid;
    EXPECT_EQ(cell(g, 1, 1), QStringLiteral("no answer"));
    EXPECT_EQ(descriptorOid(g, 1, 1), QString());
    // The next request starts from the empty OID.
    ASSERT_GE(agent.requests().size(), 5u);
    EXPECT_EQ(agent.requests()[4].second, std::string("0.0"));
}

TEST_F(ManageWindow, InterfacesWalkEndsWithTheTable)
{
    // A count larger than the table, even far larger: the index column ends where its answers
    // do, the answer that ended it is the description column's first, and no row or request goes
    // beyond the table.
    for (int ifNumber : {3, 2000000000}) {
        ScriptedAgent agent(scriptedIP, ifTable(2, ifNumber));
        show(manageForm->showButtonInterfaces);
        TStringGrid* g = manageForm->interfacesStringGrid;
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(agent.requestCount(), 1 + 2 * 22);
        EXPECT_EQ(rows(g), 4);
        EXPECT_EQ(cell(g, 0, 2), QStringLiteral("102"));
        EXPECT_EQ(cell(g, 1, 1), QStringLiteral("eth1"));
        EXPECT_EQ(cell(g, 2, 1), QStringLiteral("ethernetCsmacd"));
        EXPECT_EQ(descriptorOid(g, 21, 2), QStringLiteral("1.3.6.1.2.1.2.2.1.22.2"));
    }
    // A table shorter in a later column: the walk ends at the answer that leaves the table.
    Objects shortColumn = ifTable(2, 2);
    shortColumn.erase(std::remove_if(shortColumn.begin(), shortColumn.end(),
                                     [](const AgentObject& o) { return o.oid.rfind("1.3.6.1.2.1.2.2.1.22.", 0) == 0; }),
                      shortColumn.end());
    ScriptedAgent agent(scriptedIP, shortColumn);
    show(manageForm->showButtonInterfaces);
    EXPECT_TRUE(prompts.all.isEmpty());
    EXPECT_EQ(agent.requestCount(), 1 + 2 * 21 + 1);
    EXPECT_EQ(cell(manageForm->interfacesStringGrid, 21, 1), QString());
    EXPECT_EQ(gridObject<OIDobject>(manageForm->interfacesStringGrid, 21, 1), nullptr);
}

TEST_F(ManageWindow, AddressTableCompleteEmptyAndSilent)
{
    {
        ScriptedAgent agent(scriptedIP, addrTable({"10.0.0.1", "10.0.0.2", "192.168.1.10"}));
        manageForm->PageControl->setCurrentWidget(manageForm->addressTableTabSheet);
        finish();
        TStringGrid* g = manageForm->addressTableStringGrid;
        EXPECT_EQ(agent.requestCount(), 15);
        ASSERT_EQ(rows(g), 5);
        EXPECT_EQ(cell(g, 0, 3), QStringLiteral("192.168.1.10"));
        EXPECT_EQ(cell(g, 1, 1), QStringLiteral("1"));
        EXPECT_EQ(descriptorOid(g, 1, 1), QStringLiteral("1.3.6.1.2.1.4.20.1.2.10.0.0.1"));
        EXPECT_EQ(cell(g, 4, 3), QStringLiteral("1500"));
        EXPECT_EQ(gridObject<OIDobject>(g, 0, 4), nullptr);
    }
    {
        ScriptedAgent agent(scriptedIP, {integer("1.3.6.1.2.1.4.21.1.1.0", 1)});
        show(manageForm->showButtonAddressTable);
        EXPECT_EQ(agent.requestCount(), 1);
        EXPECT_EQ(rows(manageForm->addressTableStringGrid), 2);
        EXPECT_EQ(cell(manageForm->addressTableStringGrid, 0, 1), QString());
        EXPECT_EQ(gridObject<OIDobject>(manageForm->addressTableStringGrid, 0, 1), nullptr);
    }
    show(manageForm->showButtonAddressTable); // nobody answers now
    EXPECT_EQ(rows(manageForm->addressTableStringGrid), 2);
    EXPECT_EQ(cell(manageForm->addressTableStringGrid, 4, 0), QStringLiteral("ReasmMaxSize"));
    EXPECT_TRUE(prompts.all.isEmpty());
}

TEST_F(ManageWindow, AddressTableLackingAColumnOrAnswers)
{
    Objects four = addrTable({"10.0.0.1", "10.0.0.2"}, 4);
    four.push_back(integer("1.3.6.1.2.1.4.21.1.1.0", 77));
    {
        ScriptedAgent agent(scriptedIP, four);
        show(manageForm->showButtonAddressTable);
        TStringGrid* g = manageForm->addressTableStringGrid;
        // The answer after the fourth column lies outside the table: the last column stays empty.
        EXPECT_EQ(agent.requestCount(), 9);
        EXPECT_EQ(cell(g, 3, 2), QStringLiteral("1"));
        for (int r : {1, 2}) {
            EXPECT_EQ(cell(g, 4, r), QString());
            EXPECT_EQ(gridObject<OIDobject>(g, 4, r), nullptr);
        }
        EXPECT_EQ(rows(g), 4);
    }
    {
        // A lost answer ends the first column and shows in the cell it was asked for.
        ScriptedAgent agent(scriptedIP, addrTable({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
        agent.dropRequests({3, 4, 5, 6});
        show(manageForm->showButtonAddressTable);
        TStringGrid* g = manageForm->addressTableStringGrid;
        EXPECT_EQ(agent.requestCount(), 3);
        EXPECT_EQ(rows(g), 4);
        EXPECT_EQ(cell(g, 0, 2), QStringLiteral("10.0.0.2"));
        EXPECT_EQ(cell(g, 1, 1), QStringLiteral("no answer"));
        EXPECT_EQ(descriptorOid(g, 1, 1), QString());
        EXPECT_EQ(gridObject<OIDobject>(g, 1, 2), nullptr);
    }
}

TEST_F(ManageWindow, ColumnWalkStopsWhenTheAgentDoesNotAdvance)
{
    // Only the first column, at the end of the agent's MIB: in SNMPv1 the answer after it echoes
    // the request; in SNMPv2c the GetBulk's endOfMibView after it ends the walk.
    for (const auto& [version, requests] : {std::pair{0, 3}, std::pair{1, 1}}) {
        ScriptedAgent agent(scriptedIP, addrTable({"10.0.0.1", "10.0.0.2"}, 1));
        manageForm->manageDevice(QString::fromLatin1(scriptedIP), version);
        show(manageForm->showButtonAddressTable);
        TStringGrid* g = manageForm->addressTableStringGrid;
        EXPECT_EQ(agent.requestCount(), requests);
        EXPECT_EQ(rows(g), 4);
        EXPECT_EQ(cell(g, 0, 2), QStringLiteral("10.0.0.2"));
        EXPECT_EQ(gridObject<OIDobject>(g, 1, 1), nullptr);
        EXPECT_TRUE(prompts.all.isEmpty());
    }
}

namespace {

const std::vector<std::string> routeDestinations = {"0.0.0.0", "10.0.0.0", "10.1.0.0", "192.168.5.0"};

// ipRouteTable of four routes.
Objects routeTable()
{
    Objects routes;
    const std::vector<std::string>& dest = routeDestinations;
    for (int col = 1; col <= 13; ++col)
        for (std::size_t i = 0; i < dest.size(); ++i) {
            const std::string oid = "1.3.6.1.2.1.4.21.1." + std::to_string(col) + "." + dest[i];
            if (col == 1 || col == 7 || col == 11)
                routes.push_back({oid, ValueTag::IpAddress, col == 1 ? dest[i] : "10.0.0.254"});
            else if (col == 8)
                routes.push_back(integer(oid, int(i) + 2)); // 2 invalid, 3 direct, 4 indirect, 5 unknown
            else if (col == 9)
                routes.push_back(integer(oid, i == 0 ? 13 : i == 1 ? 9 : i == 2 ? 8 : 15));
            else if (col == 13)
                routes.push_back({oid, ValueTag::ObjectId, "0.0"});
            else
                routes.push_back(integer(oid, col == 3 ? 1 : -1));
        }
    return routes;
}

// hrStorageTable of three areas.
Objects storageTable()
{
    const std::string e = "1.3.6.1.2.1.25.2.3.1.";
    return {
        integer(e + "1.1", 1), integer(e + "1.31", 31), integer(e + "1.32", 32),
        {e + "2.1", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.2"}, {e + "2.31", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.4"},
        {e + "2.32", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.4.0"},
        text(e + "3.1", "Physical memory"), text(e + "3.31", "/"), text(e + "3.32", "/boot"),
        integer(e + "4.1", 1024), integer(e + "4.31", 4096), integer(e + "4.32", 1),
        integer(e + "5.1", 1048576), integer(e + "5.31", 2097152), integer(e + "5.32", 1000),
        integer(e + "6.1", 524288), integer(e + "6.31", 1048576), integer(e + "6.32", 0),
        integer("1.3.6.1.2.1.25.2.3.1.7.1", 0),
    };
}

// hrSWRunTable of three programs.
Objects taskTable()
{
    const std::string e = "1.3.6.1.2.1.25.4.2.1.";
    Objects tasks;
    const int types[] = {1, 9, 4}, states[] = {3, 0, 1};
    for (int col = 1; col <= 7; ++col)
        for (int i = 1; i <= 3; ++i) {
            const std::string oid = e + std::to_string(col) + "." + std::to_string(100 + i);
            if (col == 2 || col == 4 || col == 5)
                tasks.push_back(text(oid, "prog" + std::to_string(i)));
            else if (col == 3)
                tasks.push_back({oid, ValueTag::ObjectId, "0.0"});
            else if (col == 6)
                tasks.push_back(integer(oid, types[i - 1]));
            else if (col == 7)
                tasks.push_back(integer(oid, states[i - 1]));
            else
                tasks.push_back(integer(oid, 100 + i));
        }
    return tasks;
}

} // namespace

TEST_F(ManageWindow, RoutingTable)
{
    const Objects routes = routeTable();
    const std::vector<std::string>& dest = routeDestinations;
    {
        ScriptedAgent agent(scriptedIP, routes);
        manageForm->PageControl->setCurrentWidget(manageForm->routingTableTabSheet);
        finish();
        TStringGrid* g = manageForm->routingTableStringGrid;
        EXPECT_EQ(agent.requestCount(), 52);
        ASSERT_EQ(rows(g), 6);
        EXPECT_EQ(cell(g, 7, 1), QStringLiteral("invalid"));
        EXPECT_EQ(cell(g, 7, 2), QStringLiteral("direct"));
        EXPECT_EQ(cell(g, 7, 4), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 8, 1), QStringLiteral("ospf"));
        EXPECT_EQ(cell(g, 8, 2), QStringLiteral("is-is"));
        EXPECT_EQ(cell(g, 8, 3), QStringLiteral("rip"));
        EXPECT_EQ(descriptorValue(g, 8, 3), QStringLiteral("8"));
        EXPECT_EQ(cell(g, 8, 4), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 4, 2), QStringLiteral("-1"));
        EXPECT_EQ(cell(g, 12, 4), QStringLiteral("0.0"));
    }
    {
        // Columns the agent lacks stay empty in every row; the others hold their own values, and
        // the walk costs no more requests than the columns it found. Two tables: the columns that
        // Net-SNMP's agent lacks, and only the destinations and the columns from ipRouteAge on.
        const std::vector<std::set<int>> missing = {{4, 5, 6, 10, 12}, {2, 3, 4, 5, 6, 7, 8, 9}};
        for (const std::set<int>& lacking : missing) {
            Objects partial;
            for (const AgentObject& o : routes)
                if (!lacking.count(std::stoi(o.oid.substr(std::string("1.3.6.1.2.1.4.21.1.").size()))))
                    partial.push_back(o);
            partial.push_back(integer("1.3.6.1.2.1.5.1.0", 42));
            ScriptedAgent agent(scriptedIP, partial);
            show(manageForm->showButtonRoutingTable);
            TStringGrid* g = manageForm->routingTableStringGrid;
            EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
            EXPECT_EQ(rows(g), 6);
            EXPECT_EQ(agent.requestCount(), int(13 - lacking.size()) * 4);
            for (int c = 0; c < 13; ++c)
                for (int r = 1; r <= 4; ++r) {
                    const std::string want = lacking.count(c + 1)
                        ? std::string("<none>")
                        : "1.3.6.1.2.1.4.21.1." + std::to_string(c + 1) + "." + dest[std::size_t(r - 1)];
                    EXPECT_EQ(descriptorOid(g, c, r).toStdString(), want) << "cell (" << c << ", " << r << ")";
                    if (lacking.count(c + 1))
                        EXPECT_EQ(cell(g, c, r), QString());
                }
            EXPECT_EQ(cell(g, 12, 4), QStringLiteral("0.0"));
            if (!lacking.count(8))
                EXPECT_EQ(cell(g, 7, 2), QStringLiteral("direct"));
        }
    }
    {
        Objects textual = routes;
        for (AgentObject& o : textual)
            if (o.oid.rfind("1.3.6.1.2.1.4.21.1.8.", 0) == 0)
                o = text(o.oid, "direct");
        ScriptedAgent agent(scriptedIP, textual);
        show(manageForm->showButtonRoutingTable);
        EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("'direct' is not a valid integer value")});
        EXPECT_EQ(cell(manageForm->routingTableStringGrid, 6, 4), QStringLiteral("10.0.0.254"));
        EXPECT_EQ(cell(manageForm->routingTableStringGrid, 7, 1), QString());
    }
}

TEST_F(ManageWindow, DiskDrives)
{
    const std::string e = "1.3.6.1.2.1.25.2.3.1.";
    const Objects storage = storageTable();
    {
        ScriptedAgent agent(scriptedIP, storage);
        manageForm->PageControl->setCurrentWidget(manageForm->diskDrivesTabSheet);
        finish();
        TStringGrid* g = manageForm->diskDrivesStringGrid;
        EXPECT_EQ(agent.requestCount(), 18);
        ASSERT_EQ(rows(g), 5);
        EXPECT_EQ(cell(g, 1, 1), QStringLiteral("Ram"));
        EXPECT_EQ(descriptorValue(g, 1, 1), QStringLiteral("1.3.6.1.2.1.25.2.1.2"));
        EXPECT_EQ(cell(g, 1, 2), QStringLiteral("FixedDisk"));
        EXPECT_EQ(cell(g, 1, 3), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 2, 2), QStringLiteral("/"));
        EXPECT_EQ(cell(g, 3, 2), gb("8", "000"));
        EXPECT_EQ(descriptorValue(g, 3, 2), QStringLiteral("2097152"));
        EXPECT_EQ(descriptorOid(g, 3, 2), QString::fromStdString(e + "5.31"));
        EXPECT_EQ(cell(g, 4, 2), gb("4", "000"));
        EXPECT_EQ(cell(g, 3, 3), gb("0", "000"));
        EXPECT_EQ(cell(g, 3, 1), gb("1", "000"));
        EXPECT_TRUE(prompts.all.isEmpty());
    }
    {
        Objects broken = storage;
        for (AgentObject& o : broken)
            if (o.oid == e + "6.31")
                o = text(o.oid, "lots");
        ScriptedAgent agent(scriptedIP, broken);
        show(manageForm->showButtonDiskDrives);
        EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("'lots' is not a valid integer value")});
        EXPECT_EQ(cell(manageForm->diskDrivesStringGrid, 4, 1), gb("0", "500"));
        EXPECT_EQ(cell(manageForm->diskDrivesStringGrid, 4, 2), QString());
    }
    {
        ScriptedAgent agent(scriptedIP, {integer("1.3.6.1.2.1.25.3.2.1.1.1", 1)});
        show(manageForm->showButtonDiskDrives);
        EXPECT_EQ(agent.requestCount(), 1);
        EXPECT_EQ(rows(manageForm->diskDrivesStringGrid), 2);
    }
}

TEST_F(ManageWindow, TaskList)
{
    const std::string e = "1.3.6.1.2.1.25.4.2.1.";
    Objects tasks = taskTable();
    {
        ScriptedAgent agent(scriptedIP, tasks);
        manageForm->PageControl->setCurrentWidget(manageForm->taskListTabSheet);
        finish();
        TStringGrid* g = manageForm->taskListStringGrid;
        EXPECT_EQ(agent.requestCount(), 21);
        ASSERT_EQ(rows(g), 5);
        EXPECT_EQ(cell(g, 1, 1), QStringLiteral("prog1"));
        EXPECT_EQ(descriptorOid(g, 1, 1), QString::fromStdString(e + "2.101"));
        EXPECT_EQ(cell(g, 5, 1), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 5, 2), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 5, 3), QStringLiteral("application"));
        EXPECT_EQ(descriptorValue(g, 5, 3), QStringLiteral("4"));
        EXPECT_EQ(cell(g, 6, 1), QStringLiteral("notRunnable"));
        EXPECT_EQ(cell(g, 6, 2), QStringLiteral("unknown"));
        EXPECT_EQ(cell(g, 6, 3), QStringLiteral("running"));
    }
    {
        for (AgentObject& o : tasks)
            if (o.oid == e + "7.102")
                o = text(o.oid, "sleeping");
        ScriptedAgent agent(scriptedIP, tasks);
        show(manageForm->showButtonTaskList);
        EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("'sleeping' is not a valid integer value")});
        EXPECT_EQ(cell(manageForm->taskListStringGrid, 6, 1), QStringLiteral("notRunnable"));
        EXPECT_EQ(cell(manageForm->taskListStringGrid, 6, 2), QString());
    }
}

// Every cell of a grid with its descriptor, row by row, for comparing two fills.
QStringList gridContents(TStringGrid* g)
{
    QStringList cells;
    for (int r = 0; r < g->gridRowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            cells << QStringLiteral("(%1,%2) %3 | %4 | %5").arg(c).arg(r).arg(cell(g, c, r), descriptorOid(g, c, r),
                                                                             descriptorValue(g, c, r));
    return cells;
}

int countOf(const ScriptedAgent& agent, int pduType)
{
    int n = 0;
    for (const auto& [type, oid] : agent.requests())
        n += type == pduType;
    return n;
}

// An SNMPv2c device: the walks read with GetBulk and show the very cells of the SNMPv1 walk, the
// interfaces tab adds the 64-bit octet counters in full, and the end of the agent's objects
// (endOfMibView) ends a walk cleanly.
TEST_F(ManageWindow, V2cWalksGiveTheV1CellsWithFarFewerRequests)
{
    Objects objects = ifTable(3, 3);
    const char* counters[3][2] = {{"4294967296", "18446744073709551615"}, {"5000000000", "0"}, {"1", "9007199254740993"}};
    for (int k : {6, 10})
        for (int i = 1; i <= 3; ++i)
            objects.push_back({"1.3.6.1.2.1.31.1.1.1." + std::to_string(k) + "." + std::to_string(i), ValueTag::Counter64,
                               counters[i - 1][k == 6 ? 0 : 1]});
    for (const AgentObject& o : addrTable({"10.0.0.1", "10.0.0.2", "10.0.0.3"}))
        objects.push_back(o);
    std::sort(objects.begin(), objects.end(),
              [](const AgentObject& a, const AgentObject& b) { return oidArcs(a.oid) < oidArcs(b.oid); });
    ScriptedAgent agent(scriptedIP, objects);
    TStringGrid* g = manageForm->interfacesStringGrid;
    TStringGrid* a = manageForm->addressTableStringGrid;

    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 0);
    show(manageForm->showButtonInterfaces);
    show(manageForm->showButtonAddressTable);
    EXPECT_EQ(agent.requestCount(), 1 + 3 * 22 + 3 * 5);
    EXPECT_EQ(g->columnCount(), 22);
    const QStringList v1Interfaces = gridContents(g), v1Addresses = gridContents(a);

    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 1);
    EXPECT_EQ(rows(g), 2);
    show(manageForm->showButtonInterfaces);
    const int interfaceRequests = agent.requestCount() - (1 + 3 * 22 + 3 * 5);
    // The count's get, three GetBulks for the 66 cells and the object after them, one for the counters.
    EXPECT_EQ(interfaceRequests, 1 + 3 + 1);
    EXPECT_EQ(countOf(agent, ValueTag::GetNextRequest), 3 * 22 + 3 * 5);
    ASSERT_EQ(g->columnCount(), 24);
    EXPECT_EQ(cell(g, 22, 0), QStringLiteral("HCInOctets"));
    EXPECT_EQ(cell(g, 23, 0), QStringLiteral("HCOutOctets"));
    EXPECT_EQ(cell(g, 22, 1), QStringLiteral("4294967296"));
    EXPECT_EQ(cell(g, 23, 1), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(cell(g, 22, 2), QStringLiteral("5000000000"));
    EXPECT_EQ(cell(g, 23, 3), QStringLiteral("9007199254740993"));
    EXPECT_EQ(descriptorOid(g, 23, 3), QStringLiteral("1.3.6.1.2.1.31.1.1.1.10.3"));
    EXPECT_EQ(descriptorValue(g, 22, 2), QStringLiteral("5000000000"));
    QStringList v2cInterfaces = gridContents(g);
    v2cInterfaces.erase(std::remove_if(v2cInterfaces.begin(), v2cInterfaces.end(),
                                       [](const QString& c) { return c.startsWith(QStringLiteral("(22,")) || c.startsWith(QStringLiteral("(23,")); }),
                        v2cInterfaces.end());
    EXPECT_EQ(v2cInterfaces, v1Interfaces);

    // The address table ends the agent's objects: endOfMibView ends the walk, no box.
    const int before = agent.requestCount();
    show(manageForm->showButtonAddressTable);
    EXPECT_EQ(gridContents(a), v1Addresses);
    EXPECT_EQ(agent.requestCount() - before, 1);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();

    // Back to SNMPv1: the interfaces tab is as it always was.
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 0);
    const int v1Before = agent.requestCount();
    show(manageForm->showButtonInterfaces);
    EXPECT_EQ(agent.requestCount() - v1Before, 1 + 3 * 22);
    EXPECT_EQ(gridContents(g), v1Interfaces);
}

// An SNMPv2c agent without ifXTable: the interfaces tab keeps its 22 columns.
TEST_F(ManageWindow, V2cInterfacesWithoutCounters)
{
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 1);
    ScriptedAgent agent(scriptedIP, ifTable(2, 2));
    show(manageForm->showButtonInterfaces);
    EXPECT_EQ(manageForm->interfacesStringGrid->columnCount(), 22);
    EXPECT_EQ(rows(manageForm->interfacesStringGrid), 4);
    EXPECT_EQ(cell(manageForm->interfacesStringGrid, 21, 2), QStringLiteral("0.0"));
    // The count's get and two GetBulks; the second one's endOfMibView answers for the counters.
    EXPECT_EQ(agent.requestCount(), 3);
    EXPECT_TRUE(prompts.all.isEmpty());
}

namespace {

// An agent with all five tables, objects in OID order.
Objects fiveTables()
{
    Objects objects = ifTable(3, 3);
    for (const Objects& table : {addrTable({"10.0.0.1", "10.0.0.2", "10.0.0.3"}), routeTable(), storageTable(), taskTable()})
        objects.insert(objects.end(), table.begin(), table.end());
    std::sort(objects.begin(), objects.end(),
              [](const AgentObject& a, const AgentObject& b) { return oidArcs(a.oid) < oidArcs(b.oid); });
    return objects;
}

struct TableTab {
    QPushButton* show;
    TStringGrid* grid;
    std::string entry;
    std::set<int> shown; // the table columns the tab shows
};

std::set<int> columns(int from, int to)
{
    std::set<int> set;
    for (int c = from; c <= to; ++c)
        set.insert(c);
    return set;
}

std::vector<TableTab> tableTabs()
{
    return {{manageForm->showButtonInterfaces, manageForm->interfacesStringGrid, "1.3.6.1.2.1.2.2.1", columns(1, 22)},
            {manageForm->showButtonAddressTable, manageForm->addressTableStringGrid, "1.3.6.1.2.1.4.20.1", columns(1, 5)},
            {manageForm->showButtonRoutingTable, manageForm->routingTableStringGrid, "1.3.6.1.2.1.4.21.1", columns(1, 13)},
            {manageForm->showButtonDiskDrives, manageForm->diskDrivesStringGrid, "1.3.6.1.2.1.25.2.3.1", {1, 2, 3, 5, 6}},
            {manageForm->showButtonTaskList, manageForm->taskListStringGrid, "1.3.6.1.2.1.25.4.2.1", columns(1, 7)}};
}

// The OIDs of a table's shown columns as snmpbulkwalk -v2c reads them with five repetitions a request.
std::set<std::string> snmpbulkwalkCr5(const TableTab& tab)
{
    std::set<std::string> oids;
    std::istringstream out(snmpTool("snmpbulkwalk", std::string("-v2c -Cr5 -t 1 -r 0 -Oq -c public ") + scriptedIP + " " + tab.entry));
    std::string line;
    while (std::getline(out, line)) {
        if (line.empty() || line[0] != '.')
            continue;
        const std::string oid = line.substr(1, line.find(' ') - 1);
        if (tab.shown.count(std::stoi(oid.substr(tab.entry.size() + 1))))
            oids.insert(oid);
    }
    return oids;
}

// The descriptor OIDs of a grid's cells.
std::set<std::string> cellOids(TStringGrid* g)
{
    std::set<std::string> oids;
    for (int r = 1; r < g->gridRowCount(); ++r)
        for (int c = 0; c < g->columnCount(); ++c)
            if (const auto* o = gridObject<OIDobject>(g, c, r))
                oids.insert(o->OID.toStdString());
    return oids;
}

} // namespace

std::vector<QStringList> ManageWindow::fillTables(int version)
{
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), version);
    std::vector<QStringList> contents;
    for (const TableTab& tab : tableTabs()) {
        tab.show->click();
        finish();
        contents.push_back(gridContents(tab.grid));
    }
    return contents;
}

// An agent that answers a GetBulk of more than five repetitions with tooBig: the walk halves the
// repetitions (25, 12, 6) until the agent takes them (3), keeps that size for the device, and every
// table shows the cells that snmpbulkwalk -Cr5 reads, as the SNMPv1 walk does.
TEST_F(ManageWindow, V2cTooBigHalvesTheRepetitionsAndGivesTheCellsOfSnmpbulkwalk)
{
    ScriptedAgent agent(scriptedIP, fiveTables());
    agent.setBulkLimit(5);
    const std::vector<QStringList> v1 = fillTables(0);
    EXPECT_EQ(fillTables(1), v1);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
    for (const TableTab& tab : tableTabs()) {
        const std::set<std::string> cells = cellOids(tab.grid);
        EXPECT_FALSE(cells.empty()) << tab.entry;
        EXPECT_EQ(cells, snmpbulkwalkCr5(tab)) << tab.entry;
    }
    // Our GetBulks (snmpbulkwalk's ask for 5, within the limit).
    std::vector<int> sizes;
    for (int n : agent.bulkSizes())
        if (n != 5)
            sizes.push_back(n);
    ASSERT_GE(sizes.size(), 5u);
    EXPECT_EQ(std::vector<int>(sizes.begin(), sizes.begin() + 4), (std::vector<int>{25, 12, 6, 3}));
    EXPECT_TRUE(std::all_of(sizes.begin() + 3, sizes.end(), [](int n) { return n == 3; }));
}

// An agent that refuses every GetBulk with tooBig: after trying 25, 12, 6, 3 and 1 repetitions the
// walks read with get-next, for every table of the device, and show the SNMPv1 walk's cells.
TEST_F(ManageWindow, V2cTooBigAtEverySizeFallsBackToGetNext)
{
    ScriptedAgent agent(scriptedIP, fiveTables());
    agent.setBulkLimit(0);
    const std::vector<QStringList> v1 = fillTables(0);
    EXPECT_EQ(fillTables(1), v1);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
    EXPECT_EQ(agent.bulkSizes(), (std::vector<int>{25, 12, 6, 3, 1}));
    EXPECT_EQ(agent.versions().back(), SnmpVersion::V2c);
    // Another device starts from 25 again.
    manageForm->manageDevice(QStringLiteral("127.0.0.9"), 1);
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 1);
    show(manageForm->showButtonTaskList);
    EXPECT_EQ(agent.bulkSizes().size(), 10u);
}

// How often consecutive requests came from different ports: 0 for requests all on one socket.
int portChanges(const ScriptedAgent& agent)
{
    const std::vector<int> ports = agent.sourcePorts();
    int changes = 0;
    for (std::size_t i = 1; i < ports.size(); ++i)
        changes += ports[i] != ports[i - 1];
    return changes;
}

// Each fill keeps one socket for all its requests and takes only the answer to the request it
// waits for: a second copy of every answer and copies from another port or address are never
// taken, in either version, and every table shows the cells of an agent that sends nothing else.
TEST_F(ManageWindow, FillsKeepOneSocketAndTakeOnlyTheirOwnAnswers)
{
    const int tabs = int(tableTabs().size());
    for (int version : {0, 1}) {
        std::vector<QStringList> clean;
        int requests = 0;
        {
            ScriptedAgent agent(scriptedIP, fiveTables());
            clean = fillTables(version);
            requests = agent.requestCount();
            // One socket per fill: the port changes only from one fill to the next (SNMPv1 fills
            // send hundreds of requests).
            EXPECT_LE(portChanges(agent), tabs - 1) << version;
            if (version == 0)
                EXPECT_GT(requests, 20 * tabs);
        }
        for (const auto stray : {ScriptedAgent::Stray::twice, ScriptedAgent::Stray::otherSource}) {
            ScriptedAgent agent(scriptedIP, fiveTables());
            agent.sendStray(stray, "127.0.0.6");
            EXPECT_EQ(fillTables(version), clean) << version << " " << int(stray);
            EXPECT_EQ(agent.requestCount(), requests) << version << " " << int(stray);
            EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
        }
    }
}

// An answer that comes after the time-out, when the fill has gone on with its next request, is
// never taken for that request's: the fill reads as if the answer had been lost.
TEST_F(ManageWindow, LateAnswerIsNeverTakenForTheNextRequest)
{
    std::vector<QStringList> lost;
    {
        ScriptedAgent agent(scriptedIP, ifTable(2, 2));
        agent.dropRequests({4}); // the description of interface 1; the walk goes on
        lost = fillTables(0);
    }
    ScriptedAgent agent(scriptedIP, ifTable(2, 2));
    agent.answerLate({4});
    EXPECT_EQ(fillTables(0), lost);
    EXPECT_EQ(cell(manageForm->interfacesStringGrid, 1, 1), QStringLiteral("no answer"));
    EXPECT_LE(portChanges(agent), int(tableTabs().size()) - 1);
}

// An agent that fails part-way with genErr: the rows read so far stay, the tab names the error and
// the object the walk had reached, and no box appears, in either version and walk.
TEST_F(ManageWindow, GenErrPartWayKeepsTheRowsAndNamesTheError)
{
    ScriptedAgent agent(scriptedIP, fiveTables());
    agent.failFrom("1.3.6.1.2.1.2.2.1.2.3", 5);
    const struct {
        int version;
        const char* at;
        int rows; // data rows written
    } cases[] = {
        {0, "1.3.6.1.2.1.2.2.1.2.3", 3}, // three rows of index and description, then the get-next after eth3
        {1, "1.3.6.1.2.1.2.2.1.9.1", 3}, // the first GetBulk's 25 objects, then the GetBulk after them
    };
    for (const auto& c : cases) {
        manageForm->manageDevice(QString::fromLatin1(scriptedIP), c.version);
        show(manageForm->showButtonInterfaces);
        TStringGrid* g = manageForm->interfacesStringGrid;
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(manageForm->progressLabelInterfaces->text(),
                  QStringLiteral("Stopped: the agent answered genErr at ") + QString::fromLatin1(c.at));
        EXPECT_EQ(rows(g), c.rows + 2);
        EXPECT_EQ(cell(g, 1, 2), QStringLiteral("eth2"));
        EXPECT_EQ(descriptorOid(g, 0, 3), QStringLiteral("1.3.6.1.2.1.2.2.1.1.3"));
    }
    // The column walk likewise: the first column beyond the failure is not read.
    agent.failFrom("1.3.6.1.2.1.4.20.1.2.10.0.0.2", 5);
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 0);
    show(manageForm->showButtonAddressTable);
    TStringGrid* a = manageForm->addressTableStringGrid;
    EXPECT_TRUE(prompts.all.isEmpty());
    EXPECT_EQ(manageForm->progressLabelAddressTable->text(),
              QStringLiteral("Stopped: the agent answered genErr at 1.3.6.1.2.1.4.20.1.2.10.0.0.2"));
    EXPECT_EQ(rows(a), 5);
    EXPECT_EQ(cell(a, 1, 2), QStringLiteral("2"));
    EXPECT_EQ(gridObject<OIDobject>(a, 1, 3), nullptr);
}

// With the six standard modules loaded at start.
class ManageWithMibs : public ManageWindow {
protected:
    void prepareWorkingDirectory(const QString&) override
    {
        QByteArray list;
        for (const QString& file : mibtest::sixStandardMibs())
            list += file.toUtf8() + "\r\n";
        writeFile(QStringLiteral("config/MIBs.txt"), list);
    }
    QTreeWidgetItem* find(const QString& caption) const
    {
        const auto items = manageForm->MIBTreeView->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
        return items.isEmpty() ? nullptr : items.first();
    }
    void click(QTreeWidgetItem* item)
    {
        ASSERT_NE(item, nullptr);
        manageForm->MIBTreeView->setCurrentItem(item);
        emit manageForm->MIBTreeView->itemClicked(item, 0);
    }
    void doubleClick(TStringGrid* g, int col, int row)
    {
        g->setCurrentCell(row - 1, col);
        emit g->cellDoubleClicked(row - 1, col);
    }
};

TEST_F(ManageWithMibs, BrowserGroupsByNamePrefix)
{
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QStringLiteral("|")).toStdString();
    manageForm->FormActivate();
    // The OID tree is the view the window opens with; "By name" shows the grouping.
    EXPECT_EQ(manageForm->mibTreeStack->currentWidget(), manageForm->MIBOidTreeView);
    manageForm->byNameRadioButton->click();
    EXPECT_EQ(manageForm->mibTreeStack->currentWidget(), manageForm->MIBTreeView);
    QTreeWidget* tree = manageForm->MIBTreeView;
    ASSERT_GT(tree->topLevelItemCount(), 10);

    // sysDescr, sysObjectID and sysUpTime follow each other in one group.
    QTreeWidgetItem* sysDescr = find(QStringLiteral("sysDescr"));
    ASSERT_NE(sysDescr, nullptr);
    QTreeWidgetItem* sys = sysDescr->parent();
    ASSERT_NE(sys, nullptr);
    const int at = sys->indexOfChild(sysDescr);
    EXPECT_EQ(sys->child(at + 1)->text(0), QStringLiteral("sysObjectID"));
    EXPECT_EQ(sys->child(at + 2)->text(0), QStringLiteral("sysUpTime"));

    // "interfaces" shares no two-letter prefix with the name before it, so it opens a group
    // with ifNumber, captioned with their common prefix; ifTable shares "if" and joins it.
    QTreeWidgetItem* ifNumber = find(QStringLiteral("ifNumber"));
    ASSERT_NE(ifNumber, nullptr);
    QTreeWidgetItem* group = ifNumber->parent();
    EXPECT_EQ(group->text(0), QStringLiteral("i"));
    EXPECT_EQ(group->child(0)->text(0), QStringLiteral("interfaces"));
    EXPECT_EQ(group->child(1)->text(0), QStringLiteral("ifNumber"));
    EXPECT_EQ(group->child(2)->text(0), QStringLiteral("ifTable"));

    // The whole tree follows the grouping rule over the node list in OID order.
    const MibNodeList& nodes = MainForm->Manager->Mib().nodes();
    int names = 0;
    QString previous;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* g = tree->topLevelItem(i);
        ASSERT_GE(g->childCount(), 2);
        const QString first = g->child(0)->text(0);
        EXPECT_EQ(g->text(0), first.left(prefixSize(first, g->child(1)->text(0))));
        if (i > 0)
            EXPECT_LT(prefixSize(first, previous), 2) << first.toStdString();
        for (int c = 0; c < g->childCount(); ++c) {
            ++names;
            EXPECT_EQ(g->child(c)->text(0), nodes.item(names).name) << names;
            if (c >= 2)
                EXPECT_GE(prefixSize(g->child(c)->text(0), g->child(c - 1)->text(0)), 2);
        }
        previous = g->child(g->childCount() - 1)->text(0);
    }
    EXPECT_GE(names, nodes.count() - 1);

    // A rebuild on the next activation gives the same tree.
    const int groups = tree->topLevelItemCount();
    manageForm->FormActivate();
    EXPECT_EQ(tree->topLevelItemCount(), groups);
}

TEST_F(ManageWithMibs, BrowserNodeClickGetAndSetOnSnmpd)
{
    AgentOptions options;
    options.address = "127.0.0.6";
    SnmpAgent agent(options);
    manageForm->manageIP = QStringLiteral("127.0.0.6");
    manageForm->FormActivate();

    click(find(QStringLiteral("sysContact")));
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("sysContact"));
    EXPECT_EQ(manageForm->OIDLabeledEdit->text(), QStringLiteral("1.3.6.1.2.1.1.4"));
    EXPECT_EQ(manageForm->accessLabeledEdit->text(), QStringLiteral("read/write"));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("octet string"));
    EXPECT_FALSE(manageForm->descrMemo->toPlainText().isEmpty());
    EXPECT_TRUE(manageForm->getButton->isEnabled());
    EXPECT_TRUE(manageForm->setButton->isEnabled());
    EXPECT_FALSE(manageForm->valueLabeledEdit->edit()->isReadOnly());
    EXPECT_EQ(manageForm->setValueType, ValueTag::OctetString);

    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("admin@vireo.test"));
    manageForm->communityLabeledEdit->setText(QStringLiteral("private"));
    manageForm->valueLabeledEdit->setText(QStringLiteral("noc@vireo.test"));
    manageForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): successful"));
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.4.0"), "noc@vireo.test");

    click(find(QStringLiteral("sysLocation")));
    EXPECT_EQ(manageForm->communityLabeledEdit->text(), QStringLiteral("private")); // kept by a click
    manageForm->valueLabeledEdit->setText(QStringLiteral("lab rack 7"));
    manageForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): successful"));
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.6.0"), "lab rack 7");
    manageForm->communityLabeledEdit->setText(QStringLiteral("public"));
    manageForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): unsuccessful (noSuchName)"));

    click(find(QStringLiteral("sysServices")));
    EXPECT_EQ(manageForm->accessLabeledEdit->text(), QStringLiteral("read only"));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("signed integer"));
    EXPECT_EQ(manageForm->setValueType, ValueTag::Integer);
    EXPECT_TRUE(manageForm->getButton->isEnabled());
    EXPECT_FALSE(manageForm->setButton->isEnabled());
    EXPECT_TRUE(manageForm->valueLabeledEdit->edit()->isReadOnly());
    manageForm->getButton->click(); // snmpd answers noSuchName: the error by name, not "No reply!"
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("noSuchName"));

    click(find(QStringLiteral("sysUpTime")));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("time ticks"));
    manageForm->getButton->click();
    finish();
    bool number = false;
    manageForm->valueLabeledEdit->text().toUInt(&number);
    EXPECT_TRUE(number) << manageForm->valueLabeledEdit->text().toStdString();

    // A table column: Get asks for the instance typed, never column.0; without one it says so.
    click(find(QStringLiteral("ifDescr")));
    EXPECT_FALSE(manageForm->instanceLabeledEdit->edit()->isReadOnly());
    prompts.clear();
    manageForm->getButton->click();
    EXPECT_FALSE(manageForm->busy());
    ASSERT_EQ(prompts.infos.size(), 1);
    EXPECT_TRUE(prompts.infos[0].contains(QStringLiteral("instance of ifDescr"))) << prompts.infos[0].toStdString();
    manageForm->instanceLabeledEdit->edit()->setText(QStringLiteral("x.1"));
    manageForm->getButton->click();
    EXPECT_FALSE(manageForm->busy());
    EXPECT_EQ(prompts.infos.size(), 2);
    manageForm->instanceLabeledEdit->edit()->setText(QStringLiteral("1"));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("lo"));
    // An enumerated value shows by name.
    click(find(QStringLiteral("ifAdminStatus")));
    manageForm->instanceLabeledEdit->edit()->setText(QStringLiteral("1"));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("up(1)"));

    // A group caption clears the fields and disables both buttons.
    click(find(QStringLiteral("sysDescr"))->parent());
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QString());
    EXPECT_EQ(manageForm->communityLabeledEdit->text(), QStringLiteral("public"));
    EXPECT_FALSE(manageForm->getButton->isEnabled());
    EXPECT_FALSE(manageForm->setButton->isEnabled());

    // OK on the browser resets its fields and hides the window.
    click(find(QStringLiteral("sysName")));
    manageForm->showForm();
    manageForm->okButton->click();
    EXPECT_FALSE(manageForm->isVisible());
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QString());
    EXPECT_EQ(statusText(), QStringLiteral("Status: Idle"));
}

TEST_F(ManageWithMibs, CellEditorOnInterfaces)
{
    std::optional<ScriptedAgent> peer;
    peer.emplace(scriptedIP, ifTable(3, 3));
    ScriptedAgent& agent = *peer;
    show(manageForm->showButtonInterfaces);
    TStringGrid* g = manageForm->interfacesStringGrid;
    TsnmpSetForm* dialog = snmpSetForm;

    doubleClick(g, 1, 3);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameLabeledEdit->text(), QStringLiteral("ifDescr"));
    EXPECT_EQ(dialog->oidLabeledEdit->text(), QStringLiteral("1.3.6.1.2.1.2.2.1.2"));
    EXPECT_EQ(dialog->accessLabeledEdit->text(), QStringLiteral("read only"));
    EXPECT_FALSE(dialog->setButton->isEnabled());
    EXPECT_EQ(dialog->valueLabeledEdit->text(), QStringLiteral("eth3"));
    EXPECT_EQ(dialog->pendingIndexSuffix, QStringLiteral(".3"));

    dialog->communityLabeledEdit->setText(QStringLiteral("other"));
    dialog->cancelButton->click();
    EXPECT_FALSE(dialog->isVisible());

    doubleClick(g, 6, 3); // admin status "up"
    EXPECT_EQ(cell(g, 6, 3), QStringLiteral("up"));
    // The long description opens at its start.
    processEvents();
    EXPECT_GT(dialog->descrMemo->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(dialog->descrMemo->verticalScrollBar()->value(), 0);
    EXPECT_EQ(dialog->valueLabeledEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog->accessLabeledEdit->text(), QStringLiteral("read/write"));
    EXPECT_EQ(dialog->typeLabeledEdit->text(), QStringLiteral("signed integer"));
    EXPECT_EQ(dialog->communityLabeledEdit->text(), QStringLiteral("private"));
    EXPECT_TRUE(dialog->setButton->isEnabled());

    agent.setSetStatus(4);
    dialog->valueLabeledEdit->setText(QStringLiteral("2"));
    dialog->setButton->click();
    finish();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): unsuccessful (readOnly)"));
    EXPECT_TRUE(dialog->isVisible());
    agent.setSetStatus(0);
    dialog->setButton->click();
    finish();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): successful"));
    EXPECT_FALSE(dialog->isVisible());
    const std::vector<AgentObject> sets = agent.sets();
    ASSERT_EQ(sets.size(), 2u);
    for (const AgentObject& s : sets) {
        EXPECT_EQ(s.oid, "1.3.6.1.2.1.2.2.1.7.3");
        EXPECT_EQ(s.tag, ValueTag::Integer);
        EXPECT_EQ(s.value, "2");
    }

    // Heading row, empty last row: nothing happens.
    prompts.clear();
    doubleClick(g, 1, 4);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(prompts.all.isEmpty());

    // A column that no loaded module defines: the column OID and the value in a box.
    peer.reset();
    peer.emplace(scriptedIP, addrTable({"192.168.1.10"}));
    manageForm->PageControl->setCurrentWidget(manageForm->addressTableTabSheet);
    finish();
    doubleClick(manageForm->addressTableStringGrid, 2, 1);
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("1.3.6.1.2.1.4.20.1.3: 255.255.255.0")});
    EXPECT_FALSE(dialog->isVisible());
}

// Writable scalars of every kind a Set types, which the agent serves through override -rw, and the
// routing table's module.
class ManageWithSetMib : public ManageWithMibs {
protected:
    void prepareWorkingDirectory(const QString&) override
    {
        QByteArray list;
        QStringList files = mibtest::sixStandardMibs();
        for (const char* module : {"RFC1155-SMI", "RFC1213-MIB"}) // the routing table
            files << mibtest::standardMib(QLatin1String(module));
        files << QStringLiteral(VIREO_SOURCE_DIR "/tests/manage/data/VIREO-SET-MIB.mib");
        for (const QString& file : files)
            list += file.toUtf8() + "\r\n";
        writeFile(QStringLiteral("config/MIBs.txt"), list);
    }
    // A value as snmpget reads it: hexadecimal for the bytes, raw numbers for time ticks.
    static std::string agentValue(const std::string& oid, const char* options = "-Ot")
    {
        std::string v = snmpTool("snmpget", std::string("-v1 -Oqv ") + options + " -c public 127.0.0.6 " + oid);
        while (!v.empty() && (v.back() == '\n' || v.back() == ' ' || v.back() == '"'))
            v.pop_back();
        if (!v.empty() && v.front() == '"')
            v.erase(0, 1);
        while (!v.empty() && v.back() == ' ')
            v.pop_back();
        return v;
    }
    void setValue(const QString& node, const QString& value)
    {
        click(find(node));
        manageForm->communityLabeledEdit->setText(QStringLiteral("private"));
        manageForm->valueLabeledEdit->setText(value);
        manageForm->setButton->click();
        finish();
    }
};

// A Gauge32 and a TimeTicks object of a real agent take a Set of their own type in either version,
// values beyond the type are refused before anything is sent, and an OCTET STRING of bytes that are no
// text shows in hexadecimal and is written back byte for byte.
TEST_F(ManageWithSetMib, SetsUseTheSyntaxTypeAndWriteOctetsBackByteForByte)
{
    AgentOptions options;
    options.address = "127.0.0.6";
    options.extraConfig = {"override -rw 1.3.6.1.4.1.99998.1.0 uinteger 7",
                           "override -rw 1.3.6.1.4.1.99998.2.0 timeticks 4242",
                           "override -rw 1.3.6.1.4.1.99998.3.0 octet_str hello"};
    SnmpAgent agent(options);
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QStringLiteral("|")).toStdString();
    const std::string bytes = "1.3.6.1.4.1.99998.3.0";
    for (int version : {0, 1}) {
        manageForm->manageDevice(QStringLiteral("127.0.0.6"), version);
        manageForm->FormActivate();
        click(find(QStringLiteral("vsGauge")));
        EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("guage (unsigned int)"));
        EXPECT_EQ(manageForm->setValueType, ValueTag::Gauge);
        const std::string gauge = version == 0 ? "4000000000" : "4294967295";
        setValue(QStringLiteral("vsGauge"), QString::fromStdString(gauge));
        EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): successful"));
        EXPECT_EQ(agentValue("1.3.6.1.4.1.99998.1.0"), gauge);
        setValue(QStringLiteral("vsGauge"), QStringLiteral("4294967296"));
        EXPECT_EQ(prompts.errors.last(), QStringLiteral("'4294967296' is not a valid Gauge32 value (0 to 4294967295)"));
        EXPECT_EQ(agentValue("1.3.6.1.4.1.99998.1.0"), gauge);

        click(find(QStringLiteral("vsTicks")));
        EXPECT_EQ(manageForm->setValueType, ValueTag::TimeTicks);
        const std::string ticks = version == 0 ? "3000000000" : "123";
        setValue(QStringLiteral("vsTicks"), QString::fromStdString(ticks));
        EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): successful"));
        EXPECT_EQ(agentValue("1.3.6.1.4.1.99998.2.0"), ticks);

        // Bytes that are no text: shown as snmpget shows them, written back as they were.
        snmpTool("snmpset", "-v2c -c private 127.0.0.6 " + bytes + " x C0FF806162");
        const std::string hex = agentValue(bytes, "-Ox");
        EXPECT_EQ(hex, "C0 FF 80 61 62");
        click(find(QStringLiteral("vsOctets")));
        manageForm->getButton->click();
        finish();
        EXPECT_EQ(manageForm->valueLabeledEdit->text().toStdString(), hex);
        manageForm->communityLabeledEdit->setText(QStringLiteral("private"));
        manageForm->setButton->click();
        finish();
        EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): successful"));
        EXPECT_EQ(agentValue(bytes, "-Ox"), hex);
        // Edited in hexadecimal, the new bytes go out.
        manageForm->valueLabeledEdit->setText(QStringLiteral("C0 FF 81"));
        manageForm->setButton->click();
        finish();
        EXPECT_EQ(agentValue(bytes, "-Ox"), "C0 FF 81");
        // Printable text, UTF-8 included, shows and goes out as it is.
        setValue(QStringLiteral("vsOctets"), QStringLiteral("B\u00FCro 3"));
        EXPECT_EQ(agentValue(bytes, "-Ox"), "42 C3 BC 72 6F 20 33");
        manageForm->getButton->click();
        finish();
        EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("B\u00FCro 3"));
        manageForm->setButton->click();
        finish();
        EXPECT_EQ(agentValue(bytes, "-Ox"), "42 C3 BC 72 6F 20 33");
    }
}

// The cell editor types its value by the column's syntax: a route's next hop goes out as an
// IpAddress, and an address that is none is refused before anything is sent. A table value of bytes
// that are no text shows in hexadecimal, as snmpget shows a Hex-STRING.
TEST_F(ManageWithSetMib, CellEditorTypesItsValueAndShowsBytesInHex)
{
    Objects objects = routeTable();
    for (AgentObject& o : objects)
        if (o.oid == "1.3.6.1.2.1.4.21.1.13.10.0.0.0")
            o = text(o.oid, std::string("\x00\x01\xFF", 3));
    ScriptedAgent agent(scriptedIP, objects);
    manageForm->PageControl->setCurrentWidget(manageForm->routingTableTabSheet);
    finish();
    TStringGrid* g = manageForm->routingTableStringGrid;
    EXPECT_EQ(cell(g, 12, 2), QStringLiteral("00 01 FF"));
    EXPECT_TRUE(gridObject<OIDobject>(g, 12, 2)->hex);
    EXPECT_FALSE(gridObject<OIDobject>(g, 6, 2)->hex);

    doubleClick(g, 6, 2); // ipRouteNextHop of 10.0.0.0
    TsnmpSetForm* dialog = snmpSetForm;
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->typeLabeledEdit->text(), QStringLiteral("IP address"));
    EXPECT_EQ(dialog->pendingValueType, ValueTag::IpAddress);
    dialog->valueLabeledEdit->setText(QStringLiteral("10.0.0.300"));
    dialog->setButton->click();
    finish();
    EXPECT_EQ(prompts.errors.last(),
              QStringLiteral("'10.0.0.300' is not a valid IpAddress value (four numbers 0 to 255, such as 10.0.0.1)"));
    EXPECT_TRUE(agent.sets().empty());
    dialog->valueLabeledEdit->setText(QStringLiteral("10.9.9.9"));
    dialog->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): successful"));
    ASSERT_EQ(agent.sets().size(), 1u);
    EXPECT_EQ(agent.sets()[0].oid, "1.3.6.1.2.1.4.21.1.7.10.0.0.0");
    EXPECT_EQ(agent.sets()[0].tag, ValueTag::IpAddress);
    EXPECT_EQ(agent.sets()[0].value, "10.9.9.9");
}

TEST_F(ManageWindow, BrowserWithoutMibsIsEmptyAndRaisesNoBox)
{
    // No list file, then a list whose only file cannot be loaded: nothing is loaded either way.
    for (const bool withStaleList : {false, true}) {
        if (withStaleList) {
            writeFile(QStringLiteral("config/MIBs.txt"), "MIBs/moved.mib\r\n");
            MainForm->loadMIBs();
        }
        ASSERT_EQ(MainForm->Manager->Mib().nodes().count(), 0);
        prompts.clear();
        prompts.actLikeDesktop = true;
        prompts.activeWindow = manageForm;
        manageForm->showForm();
        processEvents();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::postEvent(manageForm, new QEvent(QEvent::WindowActivate));
            processEvents();
        }
        EXPECT_EQ(manageForm->MIBTreeView->topLevelItemCount(), 0);
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QStringLiteral("|")).toStdString();
        manageForm->cancelButton->click();
    }
}

TEST_F(ManageWindow, CellEditorWithoutMibsShowsColumnAndValue)
{
    ScriptedAgent agent(scriptedIP, ifTable(1, 1));
    show(manageForm->showButtonInterfaces);
    prompts.clear();
    manageForm->interfacesStringGrid->setCurrentCell(0, 1);
    emit manageForm->interfacesStringGrid->cellDoubleClicked(0, 1);
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("1.3.6.1.2.1.2.2.1.2: eth1")});
    EXPECT_FALSE(snmpSetForm->isVisible());
}

// Fills on a worker: the window answers while a slow agent is read, rows show as they come, and
// Stop, another tab or another device end a fill without holding up the window.
class ManageFills : public ManageWithMibs {
protected:
    // Runs the event loop until the condition holds, measuring the longest time the GUI thread's
    // event loop took to serve a 10 ms timer meanwhile.
    bool serveUntil(const std::function<bool()>& condition, int timeoutMs = 30000)
    {
        QElapsedTimer sinceTick;
        sinceTick.start();
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        timer.start();
        const bool met = waitFor(condition, timeoutMs);
        longestGap = std::max(longestGap, sinceTick.elapsed());
        return met;
    }
    qint64 longestGap = 0;
};

TEST_F(ManageFills, SlowAgentKeepsTheWindowAnsweringAndStopKeepsTheRows)
{
    ScriptedAgent agent(scriptedIP, ifTable(4, 4));
    agent.setDelayMs(40);
    TStringGrid* g = manageForm->interfacesStringGrid;
    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
    EXPECT_TRUE(manageForm->busy());
    EXPECT_TRUE(manageForm->stopButtonInterfaces->isEnabled());

    // Rows show while the walk goes on, with the progress on the tab.
    ASSERT_TRUE(serveUntil([&] { return rows(g) >= 4; }));
    EXPECT_TRUE(manageForm->busy());
    EXPECT_TRUE(manageForm->progressLabelInterfaces->text().startsWith(QStringLiteral("Reading interfaces... ")))
        << manageForm->progressLabelInterfaces->text().toStdString();
    ASSERT_TRUE(serveUntil([&] { return !manageForm->busy(); }));
    EXPECT_LT(longestGap, 100);
    EXPECT_EQ(agent.requestCount(), 1 + 4 * 22);
    EXPECT_EQ(rows(g), 6);
    EXPECT_EQ(cell(g, 21, 4), QStringLiteral("0.0"));
    EXPECT_FALSE(manageForm->stopButtonInterfaces->isEnabled());
    EXPECT_TRUE(prompts.all.isEmpty());

    // Stop ends the walk after the request in flight; what was read stays.
    manageForm->showButtonInterfaces->click();
    // The new fill's own progress, and its second row's description.
    const QRegularExpression progress(QStringLiteral("^Reading interfaces\\.\\.\\. \\d+ rows$"));
    ASSERT_TRUE(serveUntil([&] {
        return progress.match(manageForm->progressLabelInterfaces->text()).hasMatch() && !cell(g, 1, 2).isEmpty();
    }));
    manageForm->stopButtonInterfaces->click();
    const int atStop = agent.requestCount();
    ASSERT_TRUE(serveUntil([&] { return !manageForm->busy(); }));
    EXPECT_LE(agent.requestCount() - (1 + 4 * 22), atStop - (1 + 4 * 22) + 1);
    EXPECT_LT(agent.requestCount(), 2 * (1 + 4 * 22));
    EXPECT_EQ(rows(g), 6);
    EXPECT_EQ(cell(g, 1, 2), QStringLiteral("eth2"));
    EXPECT_TRUE(manageForm->progressLabelInterfaces->text().startsWith(QStringLiteral("Stopped after ")));
    EXPECT_TRUE(prompts.all.isEmpty());
}

// An SNMPv2c fill runs on its worker as well: the window answers, and Stop ends it after the
// GetBulk in flight with the rows read so far.
TEST_F(ManageFills, V2cFillKeepsTheWindowAnsweringAndStops)
{
    ScriptedAgent agent(scriptedIP, ifTable(30, 30));
    agent.setDelayMs(60);
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 1);
    TStringGrid* g = manageForm->interfacesStringGrid;
    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
    ASSERT_TRUE(serveUntil([&] { return rows(g) >= 3; }));
    manageForm->stopButtonInterfaces->click();
    const int atStop = agent.requestCount();
    ASSERT_TRUE(serveUntil([&] { return !manageForm->busy(); }));
    EXPECT_LT(longestGap, 100);
    EXPECT_LE(agent.requestCount(), atStop + 1);
    EXPECT_LT(agent.requestCount(), 1 + (30 * 22) / bulkRepetitions);
    EXPECT_GE(rows(g), 3);
    EXPECT_EQ(descriptorOid(g, 0, 2), QStringLiteral("1.3.6.1.2.1.2.2.1.1.2"));
    EXPECT_TRUE(manageForm->progressLabelInterfaces->text().startsWith(QStringLiteral("Stopped after ")));
    EXPECT_TRUE(prompts.all.isEmpty());
}

TEST_F(ManageFills, AnotherTabShowAgainOkAndCancelStopARunningFill)
{
    Objects both = ifTable(4, 4);
    for (const AgentObject& o : addrTable({"10.0.0.1", "10.0.0.2"}))
        both.push_back(o);
    ScriptedAgent agent(scriptedIP, both);
    agent.setDelayMs(40);
    TStringGrid* g = manageForm->interfacesStringGrid;
    const auto interfaceRequests = [&] {
        int n = 0;
        for (const auto& [type, oid] : agent.requests())
            n += oid.rfind("1.3.6.1.2.1.2.", 0) == 0;
        return n;
    };

    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);
    ASSERT_TRUE(serveUntil([&] { return rows(g) >= 4; }));
    manageForm->PageControl->setCurrentWidget(manageForm->addressTableTabSheet);
    const int atSwitch = interfaceRequests();
    finish();
    EXPECT_LE(interfaceRequests(), atSwitch + 1);
    EXPECT_EQ(cell(manageForm->addressTableStringGrid, 0, 2), QStringLiteral("10.0.0.2"));
    EXPECT_GE(rows(g), 4); // the interfaces read so far stay

    // Show again starts over: the earlier fill's writes never mix in.
    manageForm->showButtonAddressTable->click();
    manageForm->showButtonAddressTable->click();
    finish();
    EXPECT_EQ(rows(manageForm->addressTableStringGrid), 4);
    EXPECT_EQ(cell(manageForm->addressTableStringGrid, 4, 2), QStringLiteral("1500"));

    for (QPushButton* button : {manageForm->okButton, manageForm->cancelButton}) {
        manageForm->showForm();
        manageForm->showButtonInterfaces->click();
        ASSERT_TRUE(serveUntil([&] { return rows(g) >= 3; }));
        const int before = agent.requestCount();
        button->click();
        EXPECT_FALSE(manageForm->isVisible());
        finish();
        EXPECT_LE(agent.requestCount(), before + 1);
    }
    EXPECT_TRUE(prompts.all.isEmpty());
}

TEST_F(ManageFills, ManageAnotherDeviceDuringAFillAndASet)
{
    ScriptedAgent a(scriptedIP, ifTable(3, 3));
    ScriptedAgent b("127.0.0.6", ifTable(1, 1));
    manageForm->manageDevice(QString::fromLatin1(scriptedIP));
    TStringGrid* g = manageForm->interfacesStringGrid;

    // The cell editor on A's cell: a Set in flight still goes to A, and B gets none.
    show(manageForm->showButtonInterfaces);
    doubleClick(g, 6, 3);
    ASSERT_TRUE(snmpSetForm->isVisible());
    a.setDelayMs(100);
    snmpSetForm->setButton->click();
    EXPECT_FALSE(snmpSetForm->setButton->isEnabled());
    manageForm->manageDevice(QStringLiteral("127.0.0.6"));
    EXPECT_FALSE(snmpSetForm->isVisible());
    EXPECT_EQ(manageForm->windowTitle(), QStringLiteral("Manage device (127.0.0.6)"));
    EXPECT_EQ(rows(g), 2);
    EXPECT_EQ(gridObject<OIDobject>(g, 0, 1), nullptr);
    finish();
    // The Set reached A; its status box belonged to A's cell, which the switch closed: dropped.
    EXPECT_TRUE(prompts.infos.isEmpty()) << prompts.infos.join('|').toStdString();
    EXPECT_EQ(a.sets().size(), 1u);
    EXPECT_TRUE(b.sets().empty());
    EXPECT_FALSE(snmpSetForm->isVisible());

    // The same for the browser's Set: sent to A, its box dropped once B is managed.
    manageForm->manageDevice(QString::fromLatin1(scriptedIP));
    manageForm->PageControl->setCurrentWidget(manageForm->mibBrowserTabSheet);
    manageForm->FormActivate();
    click(find(QStringLiteral("sysContact")));
    manageForm->valueLabeledEdit->setText(QStringLiteral("noc@vireo.test"));
    manageForm->setButton->click();
    manageForm->manageDevice(QStringLiteral("127.0.0.6"));
    finish();
    EXPECT_TRUE(prompts.infos.isEmpty()) << prompts.infos.join('|').toStdString();
    EXPECT_EQ(a.sets().size(), 2u);
    EXPECT_TRUE(b.sets().empty());
    manageForm->PageControl->setCurrentWidget(manageForm->InterfacesTabSheet);

    // A fill of A running when B is chosen: its rows never reach the emptied grid.
    manageForm->manageDevice(QString::fromLatin1(scriptedIP));
    a.setDelayMs(40);
    manageForm->showButtonInterfaces->click();
    ASSERT_TRUE(serveUntil([&] { return rows(g) >= 3; }));
    manageForm->manageDevice(QStringLiteral("127.0.0.6"));
    EXPECT_EQ(rows(g), 2);
    finish();
    EXPECT_EQ(rows(g), 2);
    EXPECT_EQ(gridObject<OIDobject>(g, 0, 1), nullptr);
    show(manageForm->showButtonInterfaces);
    EXPECT_EQ(rows(g), 3);
    EXPECT_EQ(descriptorOid(g, 1, 1), QStringLiteral("1.3.6.1.2.1.2.2.1.2.1"));
    EXPECT_EQ(b.requestCount(), 1 + 22);
}

TEST_F(ManageFills, BrowserGetAndSetLeaveTheWindowFreeWithTheirButtonsDisabled)
{
    ScriptedAgent agent(scriptedIP, {text("1.3.6.1.2.1.1.4.0", "admin@vireo.test")});
    agent.setDelayMs(100);
    manageForm->FormActivate();
    click(find(QStringLiteral("sysContact")));
    manageForm->getButton->click();
    EXPECT_FALSE(manageForm->getButton->isEnabled());
    EXPECT_FALSE(manageForm->setButton->isEnabled());
    // Another node clicked meanwhile keeps both disabled until the answer is in.
    click(find(QStringLiteral("sysLocation")));
    EXPECT_FALSE(manageForm->getButton->isEnabled());
    click(find(QStringLiteral("sysContact")));
    ASSERT_TRUE(serveUntil([&] { return !manageForm->busy(); }));
    EXPECT_LT(longestGap, 100);
    EXPECT_TRUE(manageForm->getButton->isEnabled());
    EXPECT_TRUE(manageForm->setButton->isEnabled());
    // The answer was asked for before the clicks: it is not shown for the node now selected.
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QString());
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("admin@vireo.test"));
    manageForm->valueLabeledEdit->setText(QStringLiteral("noc@vireo.test"));
    manageForm->setButton->click();
    EXPECT_FALSE(manageForm->setButton->isEnabled());
    finish();
    EXPECT_EQ(prompts.infos, QStringList{QStringLiteral("Set value status (127.0.0.5): successful")});
    ASSERT_EQ(agent.sets().size(), 1u);
    EXPECT_EQ(agent.sets()[0].value, "noc@vireo.test");
}

TEST_F(ManageWindow, WideEnoughForEveryTabCaptionAndLabel)
{
    QTabBar* bar = manageForm->PageControl->tabBar();
    EXPECT_LE(bar->sizeHint().width(), manageForm->PageControl->width());
    for (int i = 0; i < bar->count(); ++i)
        EXPECT_LE(bar->fontMetrics().horizontalAdvance(bar->tabText(i)), bar->tabRect(i).width());
    int labels = 0;
    for (QLabel* label : manageForm->findChildren<QLabel*>())
        if (label->text().compare(QStringLiteral("Community string: "), Qt::CaseInsensitive) == 0) {
            ++labels;
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width());
            EXPECT_LE(label->geometry().right(), label->buddy()->geometry().left());
        }
    EXPECT_EQ(labels, 5);
}

TEST_F(ManageFills, DeviceInfoProbesLeaveTheWindowFree)
{
    ScriptedAgent agent(scriptedIP, {text("1.3.6.1.2.1.1.1.0", "slow box"), text("1.3.6.1.2.1.1.5.0", "edge-gw")});
    agent.setDelayMs(100);
    infoForm->handOver(QString::fromLatin1(scriptedIP), true, false, QStringLiteral("public"));
    infoForm->FormActivate();
    EXPECT_TRUE(infoForm->busy());
    ASSERT_TRUE(serveUntil([] { return !infoForm->busy(); }));
    EXPECT_LT(longestGap, 100);
    EXPECT_EQ(agent.requestCount(), 6);
    EXPECT_EQ(infoForm->nameLabeledEdit->text(), QStringLiteral("edge-gw"));
    EXPECT_EQ(infoForm->descriptionLabeledEdit->text(), QStringLiteral("slow box"));

    // OK while the probes run: their answers do not reach the closed dialog.
    infoForm->FormActivate();
    infoForm->okButtonClick();
    ASSERT_TRUE(serveUntil([] { return !infoForm->busy(); }));
    EXPECT_EQ(infoForm->nameLabeledEdit->text(), QString());
}

TEST_F(ManageWindow, ManageAnotherDeviceShowsItsOwnTrapRules)
{
    manageForm->manageDevice(QString::fromLatin1(scriptedIP));
    manageForm->PageControl->setCurrentWidget(manageForm->trapOptionsTabSheet);
    TrapOptionsSheet* sheet = manageForm->trapOptionsTabSheet;
    ASSERT_EQ(sheet->trapsListBox->count(), 6);
    // An edit for A, not saved: it must not stay in the lists as B's rules.
    sheet->trapsListBox->setCurrentRow(0);
    sheet->addButtonClick();
    ASSERT_EQ(sheet->notifiedTrapsListBox->count(), 1);
    manageForm->manageDevice(QStringLiteral("127.0.0.6"));
    EXPECT_EQ(sheet->notifiedTrapsListBox->count(), 0);
    EXPECT_EQ(sheet->trapsListBox->count(), 6);

    // On another tab the lists are emptied; the trap tab loads B's rules when it is opened.
    sheet->trapsListBox->setCurrentRow(0);
    sheet->addButtonClick();
    manageForm->PageControl->setCurrentWidget(manageForm->mibBrowserTabSheet);
    manageForm->manageDevice(QString::fromLatin1(scriptedIP));
    EXPECT_EQ(sheet->notifiedTrapsListBox->count(), 0);
    EXPECT_EQ(sheet->trapsListBox->count(), 0);
}

// Get and Set of the browser and the cell editor speak SNMPv2c to a v2c device: an exception and a
// refused set show by name, a Counter64 in full.
TEST_F(ManageWithMibs, V2cBrowserAndCellEditor)
{
    Objects objects = ifTable(1, 1);
    objects.push_back(text("1.3.6.1.2.1.1.4.0", "admin@vireo.test"));
    std::sort(objects.begin(), objects.end(),
              [](const AgentObject& a, const AgentObject& b) { return oidArcs(a.oid) < oidArcs(b.oid); });
    ScriptedAgent agent(scriptedIP, objects);
    manageForm->manageDevice(QString::fromLatin1(scriptedIP), 1);
    manageForm->FormActivate();
    click(find(QStringLiteral("sysContact")));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("admin@vireo.test"));
    click(find(QStringLiteral("sysLocation")));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("noSuchObject"));
    agent.setSetStatus(17);
    manageForm->valueLabeledEdit->setText(QStringLiteral("hall"));
    manageForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.5): unsuccessful (notWritable)"));

    show(manageForm->showButtonInterfaces);
    doubleClick(manageForm->interfacesStringGrid, 6, 1);
    ASSERT_TRUE(snmpSetForm->isVisible());
    snmpSetForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): unsuccessful (notWritable)"));
    agent.setSetStatus(0);
    snmpSetForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): successful"));
    // Every request went out as SNMPv2c, the walk's with GetBulk.
    for (int version : agent.versions())
        EXPECT_EQ(version, SnmpVersion::V2c);
    EXPECT_EQ(countOf(agent, ValueTag::GetNextRequest), 0);
    EXPECT_EQ(agent.sets().size(), 3u);
}

// The OID tree, Find through its matches, and the details of the node found.
TEST_F(ManageWithMibs, OidTreeFindAndDetails)
{
    manageForm->FormActivate();
    finish(); // the OID tree is built on a worker
    EXPECT_TRUE(manageForm->oidTreeRadioButton->isChecked());
    QTreeView* view = manageForm->MIBOidTreeView;
    MibTreeModel* model = manageForm->mibTreeModel;
    ASSERT_EQ(model->rowCount(), 2); // ccitt and iso
    auto find = [&](const char* text, bool forward = true) {
        manageForm->findEdit->setText(QString::fromLatin1(text));
        (forward ? manageForm->findButton : manageForm->findPreviousButton)->click();
        return view->currentIndex().data(MibTreeModel::NameRole).toString();
    };
    EXPECT_EQ(find("ifoperstatus"), QStringLiteral("ifOperStatus"));
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("ifOperStatus"));
    EXPECT_EQ(manageForm->OIDLabeledEdit->text(), QStringLiteral("1.3.6.1.2.1.2.2.1.8"));
    EXPECT_EQ(manageForm->moduleLabeledEdit->text(), QStringLiteral("IF-MIB"));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("signed integer"));
    EXPECT_EQ(manageForm->accessLabeledEdit->text(), QStringLiteral("read only"));
    EXPECT_EQ(manageForm->statusLabeledEdit->text(), QStringLiteral("current"));
    EXPECT_EQ(manageForm->indexLabeledEdit->text(), QStringLiteral("ifIndex"));
    EXPECT_TRUE(manageForm->syntaxMemo->toPlainText().startsWith(QStringLiteral("INTEGER {up(1), down(2),")));
    EXPECT_FALSE(manageForm->descrMemo->toPlainText().isEmpty());
    EXPECT_EQ(view->currentIndex().data(Qt::DisplayRole).toString(), QStringLiteral("ifOperStatus (8)"));
    EXPECT_TRUE(view->isExpanded(view->currentIndex().parent()));
    EXPECT_TRUE(manageForm->walkButton->isEnabled());
    EXPECT_TRUE(manageForm->tableButton->isEnabled());
    EXPECT_TRUE(manageForm->getButton->isEnabled());

    // Through the matches and back round.
    EXPECT_EQ(find("octets"), QStringLiteral("ifInOctets"));
    EXPECT_EQ(manageForm->findLabel->text(), QStringLiteral("1 of 4 matches"));
    EXPECT_EQ(find("octets"), QStringLiteral("ifOutOctets"));
    EXPECT_EQ(find("octets", false), QStringLiteral("ifInOctets"));
    EXPECT_EQ(find("octets", false), QStringLiteral("ifHCOutOctets"));
    EXPECT_EQ(manageForm->findLabel->text(), QStringLiteral("4 of 4 matches"));

    // An instance OID selects the column and fills the instance; a scalar has instance 0.
    EXPECT_EQ(find(".1.3.6.1.2.1.2.2.1.8.3"), QStringLiteral("ifOperStatus"));
    EXPECT_EQ(manageForm->instanceLabeledEdit->text(), QStringLiteral("3"));
    EXPECT_EQ(find("sysName"), QStringLiteral("sysName"));
    EXPECT_EQ(manageForm->instanceLabeledEdit->text(), QStringLiteral("0"));
    EXPECT_TRUE(manageForm->instanceLabeledEdit->edit()->isReadOnly());
    EXPECT_FALSE(manageForm->tableButton->isEnabled());
    find("no such name");
    EXPECT_EQ(manageForm->findLabel->text(), QStringLiteral("No MIB node matches \"no such name\""));

    // A node no module defines: its name and OID, nothing to get, but a walk.
    view->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("iso"));
    EXPECT_EQ(manageForm->OIDLabeledEdit->text(), QStringLiteral("1"));
    EXPECT_EQ(manageForm->moduleLabeledEdit->text(), QString());
    EXPECT_FALSE(manageForm->getButton->isEnabled());
    EXPECT_TRUE(manageForm->walkButton->isEnabled());

    // Find in the grouping by name selects the name there.
    manageForm->byNameRadioButton->click();
    find("sysLocation");
    ASSERT_NE(manageForm->MIBTreeView->currentItem(), nullptr);
    EXPECT_EQ(manageForm->MIBTreeView->currentItem()->text(0), QStringLiteral("sysLocation"));
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("sysLocation"));

    // Another activation with the same MIBs keeps the tree and what it shows.
    manageForm->FormActivate();
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("sysLocation"));
}

// The walk of a scripted agent: rows as they come, Stop, a silent device, copy and CSV, and a
// result row picked fills the instance for Get.
TEST_F(ManageFills, BrowserWalkStopSaveAndPick)
{
    Objects objects = {text("1.3.6.1.2.1.1.1.0", "router, \"edge\""), {"1.3.6.1.2.1.1.2.0", ValueTag::ObjectId, "1.3.6.1.4.1.9.1"},
                       {"1.3.6.1.2.1.1.3.0", ValueTag::TimeTicks, "12345"}, text("1.3.6.1.2.1.1.4.0", "=HYPERLINK(\"x\")"),
                       integer("1.3.6.1.2.1.1.7.0", -5)};
    for (const AgentObject& o : ifTable(2, 2))
        objects.push_back(o);
    ScriptedAgent agent(scriptedIP, objects);
    manageForm->FormActivate();
    finish();
    manageForm->findEdit->setText(QStringLiteral("system"));
    manageForm->findButton->click();
    manageForm->walkButton->click();
    finish();
    const std::vector<WalkRow>& rows = manageForm->walkResults->rows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].value, QStringLiteral("enterprises.9.1"));
    EXPECT_EQ(rows[2].name, QStringLiteral("sysUpTime.0"));
    EXPECT_EQ(rows[2].value, QStringLiteral("(12345) 0:02:03.45"));
    EXPECT_EQ(manageForm->browserProgressLabel->text(), QStringLiteral("5 objects"));
    EXPECT_EQ(agent.requestCount(), 6);

    const QString csv = dir->path() + QStringLiteral("/walk.csv");
    prompts.answerNextFile(csv);
    manageForm->saveWalkButton->click();
    EXPECT_EQ(QString::fromUtf8(readFile(QStringLiteral("walk.csv"))),
              QStringLiteral("\"Name\",\"Value\",\"OID\"\r\n"
                             "\"sysDescr.0\",\"router, \"\"edge\"\"\",\"1.3.6.1.2.1.1.1.0\"\r\n"
                             "\"sysObjectID.0\",\"enterprises.9.1\",\"1.3.6.1.2.1.1.2.0\"\r\n"
                             "\"sysUpTime.0\",\"(12345) 0:02:03.45\",\"1.3.6.1.2.1.1.3.0\"\r\n"
                             "\"sysContact.0\",\"'=HYPERLINK(\"\"x\"\")\",\"1.3.6.1.2.1.1.4.0\"\r\n"
                             "\"sysServices.0\",\"-5\",\"1.3.6.1.2.1.1.7.0\"\r\n"));
    manageForm->walkResultView->selectRow(2);
    manageForm->copyWalkButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("sysUpTime.0\t(12345) 0:02:03.45\t1.3.6.1.2.1.1.3.0\n"));

    // A slow agent: the rows show as they come and Stop keeps them.
    agent.setDelayMs(40);
    manageForm->findEdit->setText(QStringLiteral("ifTable"));
    manageForm->findButton->click();
    manageForm->walkButton->click();
    EXPECT_TRUE(manageForm->stopBrowserButton->isEnabled());
    ASSERT_TRUE(serveUntil([&] { return manageForm->walkResults->rows().size() >= 4; }));
    EXPECT_LT(longestGap, 100);
    manageForm->stopBrowserButton->click();
    finish();
    const std::size_t read = manageForm->walkResults->rows().size();
    EXPECT_LT(read, 44u);
    EXPECT_EQ(manageForm->browserProgressLabel->text(), QStringLiteral("Stopped after %1 objects").arg(read));
    EXPECT_FALSE(manageForm->stopBrowserButton->isEnabled());

    // Picking a row selects its column with the instance; Get reads that instance, not the late
    // answer to the request Stop cancelled.
    agent.setDelayMs(0);
    manageForm->walkResultView->clicked(manageForm->walkResults->index(3, 0)); // ifDescr.2
    EXPECT_EQ(manageForm->nameLabeledEdit->text(), QStringLiteral("ifDescr"));
    EXPECT_EQ(manageForm->instanceLabeledEdit->text(), QStringLiteral("2"));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QStringLiteral("eth2"));

    // A device that does not answer: the walk says so where its results go.
    manageForm->manageDevice(QStringLiteral("127.0.0.99"));
    EXPECT_TRUE(manageForm->walkResults->rows().empty());
    manageForm->walkButton->click();
    finish();
    EXPECT_EQ(manageForm->browserProgressLabel->text(), QStringLiteral("No answer from the agent (0 objects)"));
}
