#include "ManageAgents.h"
#include "../mib/MibFixture.h"

#include "core/Settings.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/LabeledEdit.h"
#include "core/TMainForm.h"
#include "dialogs/TinfoForm.h"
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
    EXPECT_EQ(cell(g, 5, 1), QStringLiteral("00:0C:29:1A:2B:01:"));
    EXPECT_EQ(descriptorValue(g, 5, 1), QStringLiteral("00:0C:29:1A:2B:01:"));
    EXPECT_EQ(cell(g, 6, 2), QStringLiteral("unknown")); // admin status 4
    EXPECT_EQ(cell(g, 7, 2), QStringLiteral("unknown")); // oper status 7
    EXPECT_EQ(cell(g, 7, 1), QStringLiteral("down"));
    EXPECT_EQ(cell(g, 8, 2), QStringLiteral("502"));
    EXPECT_EQ(cell(g, 21, 2), QStringLiteral("0.0"));
    EXPECT_EQ(cell(g, 0, 3), QString());
    EXPECT_EQ(gridObject<OIDobject>(g, 0, 3), nullptr);
    EXPECT_TRUE(prompts.all.isEmpty());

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

TEST_F(ManageWindow, RoutingTable)
{
    Objects routes;
    const std::vector<std::string> dest = {"0.0.0.0", "10.0.0.0", "10.1.0.0", "192.168.5.0"};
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
    Objects storage = {
        integer(e + "1.1", 1), integer(e + "1.31", 31), integer(e + "1.32", 32),
        {e + "2.1", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.2"}, {e + "2.31", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.4"},
        {e + "2.32", ValueTag::ObjectId, "1.3.6.1.2.1.25.2.1.4.0"},
        text(e + "3.1", "Physical memory"), text(e + "3.31", "/"), text(e + "3.32", "/boot"),
        integer(e + "4.1", 1024), integer(e + "4.31", 4096), integer(e + "4.32", 1),
        integer(e + "5.1", 1048576), integer(e + "5.31", 2097152), integer(e + "5.32", 1000),
        integer(e + "6.1", 524288), integer(e + "6.31", 1048576), integer(e + "6.32", 0),
        integer("1.3.6.1.2.1.25.2.3.1.7.1", 0),
    };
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
    EXPECT_EQ(manageForm->setValueType, 4);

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
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("Set value status (127.0.0.6): unsuccessful"));

    click(find(QStringLiteral("sysServices")));
    EXPECT_EQ(manageForm->accessLabeledEdit->text(), QStringLiteral("read only"));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("signed integer"));
    EXPECT_EQ(manageForm->setValueType, 2);
    EXPECT_TRUE(manageForm->getButton->isEnabled());
    EXPECT_FALSE(manageForm->setButton->isEnabled());
    EXPECT_TRUE(manageForm->valueLabeledEdit->edit()->isReadOnly());
    manageForm->getButton->click(); // snmpd answers noSuchName: an empty value, not "No reply!"
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QString());

    click(find(QStringLiteral("sysUpTime")));
    EXPECT_EQ(manageForm->typeLabeledEdit->text(), QStringLiteral("time ticks"));
    manageForm->getButton->click();
    finish();
    bool number = false;
    manageForm->valueLabeledEdit->text().toUInt(&number);
    EXPECT_TRUE(number) << manageForm->valueLabeledEdit->text().toStdString();

    // A table column: the get asks for the column followed by ".0".
    click(find(QStringLiteral("ifDescr")));
    manageForm->getButton->click();
    finish();
    EXPECT_EQ(manageForm->valueLabeledEdit->text(), QString());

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
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.5): unsuccessful"));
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
