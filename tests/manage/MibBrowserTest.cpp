// The MIB browser against a real Net-SNMP agent: the walk of a subtree equals snmpwalk (and
// snmpbulkwalk) of it, names, values and enumeration names included; the table view of tables the
// fixed tabs do not have equals snmptable of them, a vendor module's table loaded through Load MIB
// included, and Set on a writable cell goes through the cell editor.

#include "ManageAgents.h"
#include "../mib/MibFixture.h"

#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "manage/MibResultModels.h"
#include "manage/TmanageForm.h"
#include "manage/TsnmpSetForm.h"
#include "mib/ISnmpMib.h"
#include "mib/TAgent.h"
#include "support/qt/StationFixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <sstream>

using namespace vireo::test;

namespace {

// The agent and the counting proxy each have a loopback address of their own, so a test chooses
// direct or counted traffic by the address it hands to manageDevice().
constexpr const char* agentIP = "127.0.0.9";
constexpr const char* proxyIP = "127.0.0.10";

// SetUpTestSuite() writes this text to a file that both the station and snmptable load, so both
// sides decode the table from the same definitions. labPortIndex is not-accessible: an agent does
// not serve it, and its value has to come from the end of each object's OID.
const char vendorMib[] = R"(VIREO-LAB-MIB DEFINITIONS ::= BEGIN
IMPORTS
    MODULE-IDENTITY, OBJECT-TYPE, Integer32, Counter32, TimeTicks, enterprises FROM SNMPv2-SMI
    DisplayString FROM SNMPv2-TC;

vireoLab MODULE-IDENTITY
    LAST-UPDATED "202612150000Z"
    ORGANIZATION "Vireo NMS tests"
    CONTACT-INFO "none"
    DESCRIPTION "A vendor module with a table of its own."
    ::= { enterprises 99990 }

labObjects OBJECT IDENTIFIER ::= { vireoLab 1 }

labPortTable OBJECT-TYPE
    SYNTAX SEQUENCE OF LabPortEntry
    MAX-ACCESS not-accessible
    STATUS current
    DESCRIPTION "The ports."
    ::= { labObjects 2 }

labPortEntry OBJECT-TYPE
    SYNTAX LabPortEntry
    MAX-ACCESS not-accessible
    STATUS current
    DESCRIPTION "One port."
    INDEX { labPortIndex }
    ::= { labPortTable 1 }

LabPortEntry ::= SEQUENCE {
    labPortIndex Integer32, labPortName DisplayString, labPortState INTEGER,
    labPortUptime TimeTicks, labPortBytes Counter32 }

labPortIndex OBJECT-TYPE
    SYNTAX Integer32 (1..4096)
    MAX-ACCESS not-accessible
    STATUS current
    DESCRIPTION "The port number."
    ::= { labPortEntry 1 }

labPortName OBJECT-TYPE
    SYNTAX DisplayString (SIZE (0..32))
    MAX-ACCESS read-write
    STATUS current
    DESCRIPTION "The port's name."
    ::= { labPortEntry 2 }

labPortState OBJECT-TYPE
    SYNTAX INTEGER { open(1), closed(2), testing(3) }
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "The port's state."
    ::= { labPortEntry 3 }

labPortUptime OBJECT-TYPE
    SYNTAX TimeTicks
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "How long the port has been up."
    ::= { labPortEntry 4 }

labPortBytes OBJECT-TYPE
    SYNTAX Counter32
    UNITS "octets"
    MAX-ACCESS read-only
    STATUS current
    DESCRIPTION "Octets through the port."
    ::= { labPortEntry 5 }
END
)";

// The lab table's rows as snmpd serves them; port 7 has no byte count.
std::vector<std::string> labPorts()
{
    // The prefix ends at labPortEntry; what follows is column, then port, so "2.7" is labPortName
    // of port 7. Only the name column is -rw, which the Set in the table test depends on.
    // 4294967295 is the highest value a Counter32 can hold.
    const std::string column = "1.3.6.1.4.1.99990.1.2.1.";
    return {"override -rw " + column + "2.1 octet_str uplink", "override -rw " + column + "2.2 octet_str core",
            "override -rw " + column + "2.7 octet_str spare", "override " + column + "3.1 integer 1",
            "override " + column + "3.2 integer 2", "override " + column + "3.7 integer 3",
            "override " + column + "4.1 timeticks 12345", "override " + column + "4.2 timeticks 8640000",
            "override " + column + "4.7 timeticks 0", "override " + column + "5.1 counter 1000",
            "override " + column + "5.2 counter 4294967295"};
}

// Set once by SetUpTestSuite(); mibOptions(true) and the Load MIB step need it filled in first.
QString mibFolder;

// Net-SNMP's tools with the modules the station loads, and no others.
std::string mibOptions(bool withVendor = false)
{
    // Without a leading plus sign, -M and -m replace the tools' default directories and modules
    // instead of adding to them. A module missing here would make the tool print numbers where the
    // station prints names.
    std::string options = "-M " + shellQuote(VIREO_MIB_DIR) +
        " -m SNMPv2-SMI:SNMPv2-TC:SNMPv2-CONF:SNMPv2-MIB:IANAifType-MIB:IF-MIB:HOST-RESOURCES-MIB";
    // The vendor variant searches both directories, joined by a colon, since VIREO-LAB-MIB imports
    // from the standard modules.
    if (withVendor)
        options = "-M " + shellQuote(std::string(VIREO_MIB_DIR) + ":" + mibFolder.toStdString()) +
            " -m SNMPv2-SMI:SNMPv2-TC:SNMPv2-CONF:SNMPv2-MIB:IANAifType-MIB:IF-MIB:HOST-RESOURCES-MIB:VIREO-LAB-MIB";
    return options;
}

struct ToolLine {
    std::string name;
    std::string value;
};

// Trailing blanks go first, or the closing quote would not be the last character: "core" in quotes
// plus a space gives core. Only one outer pair of quotes is removed, and a lone quote stays as it
// is.
std::string unquoted(std::string v)
{
    while (!v.empty() && (v.back() == ' ' || v.back() == '\r'))
        v.pop_back();
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return v;
}

// snmpwalk -Os lines: "ifOperStatus.1 = INTEGER: up(1)" as (name, value).
std::vector<ToolLine> toolWalk(const std::string& tool, const std::string& version, const std::string& subtree)
{
    // The version is the tool's own spelling, "1" or "2c". A request waits one second and is
    // retried once, so a silent agent yields few or no lines rather than a long hang.
    std::vector<ToolLine> lines;
    std::istringstream out(snmpTool(tool, "-v" + version + " -t 1 -r 1 -c public " + mibOptions() + " -Os " + agentIP +
                                              " " + subtree));
    std::string line;
    while (std::getline(out, line)) {
        // The first " = " separates name from value; a later one belongs to the value.
        const std::size_t eq = line.find(" = ");
        // Text that comes before the first object has no value to extend and is dropped.
        if (eq == std::string::npos) {
            // A value running over lines continues the last one.
            if (!lines.empty())
                lines.back().value += "\n" + line;
            continue;
        }
        std::string value = line.substr(eq + 3);
        // Cuts the type: "INTEGER: up(1)" becomes "up(1)", and "Timeticks: (12345) 0:02:03.45"
        // keeps its time because those colons have no space after them. A value that starts with a
        // quote carries no type, so a colon inside it must not be taken for one.
        const std::size_t colon = value.find(": ");
        if (colon != std::string::npos && value.compare(0, 1, "\"") != 0)
            value = value.substr(colon + 2);
        lines.push_back({line.substr(0, eq), unquoted(value)});
    }
    return lines;
}

// The number a value shows first: "(12345) 0:02:03.45" gives 12345, "17" gives 17.
bool leadingNumber(const std::string& text, long double& number)
{
    // For "(12345) 0:02:03.45" the bracket closes at position 6, so five characters from position
    // 1 are taken.
    const std::string digits = text.size() > 1 && text[0] == '(' ? text.substr(1, text.find(')') - 1) : text;
    // Anything but plain digits is refused, a minus sign included, so names, enumerations and
    // addresses never reach the range comparison in agrees().
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    number = std::stold(digits);
    return true;
}

// Octets in hexadecimal, however the tool pads them: "0:c:29" and "00:0c:29" agree.
bool sameHexOctets(const std::string& a, const std::string& b)
{
    // At least two octets are required, so a bare "10" is not read as hexadecimal.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{1,2}(:[0-9a-fA-F]{1,2})+$"));
    if (!hex.match(QString::fromStdString(a)).hasMatch() || !hex.match(QString::fromStdString(b)).hasMatch())
        return false;
    QStringList x = QString::fromStdString(a).split(QLatin1Char(':')), y = QString::fromStdString(b).split(QLatin1Char(':'));
    if (x.size() != y.size())
        return false;
    // Comparing numbers rather than text makes "c" and "0c" equal, as both are 12.
    for (qsizetype i = 0; i < x.size(); ++i)
        if (x[i].toInt(nullptr, 16) != y[i].toInt(nullptr, 16))
            return false;
    return true;
}

// Our value agrees with the tool's when equal, when the same octets, or, for a value that moves
// while the walks run (time ticks, counters), when it lies between the tool's before and after.
::testing::AssertionResult agrees(const std::string& ours, const std::string& before, const std::string& after)
{
    if (ours == before || ours == after || sameHexOctets(ours, before) || sameHexOctets(ours, after))
        return ::testing::AssertionSuccess();
    long double o = 0, b = 0, a = 0;
    // All three must be numbers: ours (150) passes between (100) and (180). The range assumes the
    // value only grows, so a counter that wraps between the tool's two walks does not pass here.
    // When a caller gives the same text twice, the range shrinks to numeric equality.
    if (leadingNumber(ours, o) && leadingNumber(before, b) && leadingNumber(after, a) && b <= o && o <= a)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "ours \"" << ours << "\", the tool's \"" << before << "\" / \"" << after << "\"";
}

// snmptable -Ci with '|' between fields: the headings, then the rows.
std::vector<std::vector<std::string>> toolTable(const std::string& table, bool withVendor)
{
    // -Ci adds the index as the first column, which lets rows be matched to ports. Title and blank
    // lines have no bar and are skipped, so the first row kept is the headings.
    std::vector<std::vector<std::string>> rows;
    std::istringstream out(snmpTool("snmptable", std::string("-v2c -t 1 -r 1 -c public ") + mibOptions(withVendor) +
                                                     " -Os -Ci -Cf '|' " + agentIP + " " + table));
    std::string line;
    while (std::getline(out, line)) {
        if (line.find('|') == std::string::npos)
            continue;
        std::vector<std::string> cells;
        std::size_t start = 0;
        // Each bar closes one cell, and the text after the last bar is added below the loop even
        // when empty, so "1|core|" still gives three cells. A bar inside a value would split it,
        // and the lab data has none.
        for (std::size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
            cells.push_back(unquoted(line.substr(start, bar - start)));
        cells.push_back(unquoted(line.substr(start)));
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

// One agent serves the whole suite, while SetUp() runs for each test. Nothing restores the agent
// between tests, so a value that one test Sets can be seen by those after it.
class MibBrowser : public StationFixture {
protected:
    static void SetUpTestSuite()
    {
        // Static, because a QTemporaryDir deletes its directory when destroyed, and the tests read
        // the module long after this function returns.
        static QTemporaryDir folder;
        mibFolder = folder.path();
        mibtest::writeFile(mibFolder + QStringLiteral("/VIREO-LAB-MIB.mib"), vendorMib);
        // An interface with a physical address beside the loopback.
        sh("ip link add vireo0 type veth peer name vireo1 && ip link set vireo0 address 00:0c:29:1a:2b:3c && "
           "ip link set vireo0 up && ip link set vireo1 up");
        // The agent is created after the interfaces, so they exist by the time it first looks for
        // them.
        AgentOptions options;
        options.address = agentIP;
        options.extraConfig = labPorts();
        agent = new SnmpAgent(options);
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    void prepareWorkingDirectory(const QString&) override { writeStandardMibList(); }
    void SetUp() override
    {
        // The base set-up comes first, before the forms are used. Waiting at the end keeps
        // requests started by activating the form from running into the test's own.
        StationFixture::SetUp();
        manageForm->manageDevice(QString::fromLatin1(agentIP));
        manageForm->FormActivate();
        finish();
    }
    // Both forms are watched because a Set runs from snmpSetForm while walks and tables run from
    // manageForm. A timeout is recorded as a failure but, as with any ASSERT in a helper, returns
    // only from this function.
    void finish() { ASSERT_TRUE(waitFor([] { return !manageForm->busy() && !snmpSetForm->busy(); }, 30000)); }
    // Goes through the Find box as a user would; the walk and table buttons then act on the node
    // found. The tests pass plain names, a numeric OID and a module-qualified name.
    void select(const QString& query)
    {
        manageForm->findEdit->setText(query);
        manageForm->findButton->click();
    }
    // Walks the node Find selects for `query` and checks the rows against the tool's walks made
    // before and after it.
    void expectWalkAsTool(const QString& query, const std::string& subtree, int version)
    {
        // The station counts versions from 0, so 0 is SNMPv1 and 1 is v2c, which the trace shows
        // as "v2".
        SCOPED_TRACE(subtree + " v" + std::to_string(version + 1));
        // SNMPv1 has no GetBulk, so snmpbulkwalk can only be the reference for v2c.
        const std::string tool = version == 0 ? "snmpwalk" : "snmpbulkwalk";
        const std::string v = version == 0 ? "1" : "2c";
        select(query);
        // The order matters: the station's walk must fall between the tool's two, or a moving
        // counter would lie outside the range that agrees() accepts.
        const std::vector<ToolLine> before = toolWalk(tool, v, subtree);
        manageForm->walkButton->click();
        finish();
        const std::vector<ToolLine> after = toolWalk(tool, v, subtree);
        const std::vector<WalkRow>& rows = manageForm->walkResults->rows();
        // A tool that failed gives no lines, and this keeps two empty walks from passing as equal.
        // The size checks are ASSERTs because the loop indexes all three lists with one counter.
        ASSERT_GT(before.size(), 5u);
        ASSERT_EQ(rows.size(), before.size());
        ASSERT_EQ(after.size(), before.size());
        const ISnmpMib& mib = MainForm->Manager->Mib();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].name.toStdString(), before[i].name);
            // The name on display must lead back to the row's OID through the station's own MIB,
            // which a comparison of names alone would not show.
            EXPECT_EQ(rows[i].oid, mib.oidOf(rows[i].name)) << before[i].name;
            EXPECT_TRUE(agrees(rows[i].value.toStdString(), before[i].value, after[i].value)) << before[i].name;
        }
        EXPECT_EQ(manageForm->browserProgressLabel->text(), QStringLiteral("%1 objects").arg(rows.size()));
    }
    // The table view of the node Find selects for `query` against snmptable of `table`.
    void expectTableAsTool(const QString& query, const std::string& table, bool withVendor)
    {
        SCOPED_TRACE(table);
        select(query);
        // Clicking a disabled button does nothing, and an earlier table would then be compared
        // instead.
        ASSERT_TRUE(manageForm->tableButton->isEnabled());
        manageForm->tableButton->click();
        finish();
        const std::vector<std::vector<std::string>> tool = toolTable(table, withVendor);
        const TableResultModel& ours = *manageForm->tableResults;
        // The headings and at least one row; the headings also account for the extra one in the
        // row count below.
        ASSERT_GE(tool.size(), 2u);
        ASSERT_EQ(ours.rowCount() + 1, int(tool.size()));
        ASSERT_EQ(ours.columnCount(), int(tool[0].size()));
        // Starts at 1 because the heading of the index column is not compared; its cells are.
        for (int c = 1; c < ours.columnCount(); ++c)
            EXPECT_EQ(ours.headerData(c, Qt::Horizontal).toString().toStdString(), tool[0][size_t(c)]);
        // Splits "closed(2)" into "closed" and "2". The pattern is anchored at the end, so
        // "(8640000) 1 day, 0:00:00.00" does not match.
        static const QRegularExpression named(QStringLiteral("^(.*)\\((-?[0-9]+)\\)$"));
        for (int r = 0; r < ours.rowCount(); ++r)
            for (int c = 0; c < ours.columnCount(); ++c) {
                const std::string theirs = tool[size_t(r) + 1][size_t(c)];
                const QString cell = ours.data(ours.index(r, c)).toString();
                const QRegularExpressionMatch enumerated = named.match(cell);
                // The kinds are told apart in this order: time ticks by their opening bracket,
                // cells the agent lacks by the tool's "?", enumerations by their number in
                // brackets, then everything else. A missing cell must be both blank and marked not
                // present; cells has no index column, hence the c - 1.
                if (cell.startsWith(QLatin1Char('('))) {
                    // snmptable writes time ticks as days:hours:minutes:seconds.
                    const qulonglong t = cell.mid(1, cell.indexOf(QLatin1Char(')')) - 1).toULongLong();
                    // Ticks are hundredths of a second, so a day is 8640000 and an hour 360000.
                    // 12345 gives 0:0:02:03.45 and 8640000 gives 1:0:00:00.00; days and hours are
                    // not padded.
                    EXPECT_EQ(QStringLiteral("%1:%2:%3:%4.%5")
                                  .arg(t / 8640000)
                                  .arg(t / 360000 % 24)
                                  .arg(t / 6000 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(t / 100 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(t % 100, 2, 10, QLatin1Char('0'))
                                  .toStdString(),
                              theirs) << r << "," << c;
                } else if (theirs == "?")
                    EXPECT_TRUE(cell.isEmpty() && !ours.table().cells[size_t(r)][size_t(c) - 1].present) << r << "," << c;
                else if (enumerated.hasMatch() && !cell.startsWith(QLatin1Char('(')))
                    EXPECT_EQ(enumerated.captured(1).toStdString(), theirs) << r << "," << c; // snmptable: "up"
                else
                    EXPECT_TRUE(agrees(cell.toStdString(), theirs, theirs)) << r << "," << c;
            }
    }
    static SnmpAgent* agent;
};
SnmpAgent* MibBrowser::agent = nullptr;

TEST_F(MibBrowser, WalkOfSystemAndIfTableEqualsSnmpwalk)
{
    for (int version : {0, 1}) {
        manageForm->manageDevice(QString::fromLatin1(agentIP), version);
        expectWalkAsTool(QStringLiteral("system"), "system", version);
        // The table is selected by number here and by name for the tool, so Find is also checked
        // with a numeric OID.
        expectWalkAsTool(QStringLiteral("1.3.6.1.2.1.2.2"), "ifTable", version);
    }
    // Enumeration names and the interface with a physical address were among them.
    const auto& rows = manageForm->walkResults->rows();
    // The rows are those of the last walk, ifTable over v2c. Without such values in them, the
    // comparison above could pass with no enumeration tested.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [](const WalkRow& r) { return r.value == QStringLiteral("up(1)"); }));
    // The station pads each octet to two digits; sameHexOctets() is what lets this equal a tool's
    // shorter form.
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(),
                            [](const WalkRow& r) { return r.value == QStringLiteral("00:0c:29:1a:2b:3c"); }));
}

TEST_F(MibBrowser, WalkSpeaksGetNextToV1AndGetBulkToV2c)
{
    CountingProxy proxy(proxyIP, agentIP);
    for (int version : {0, 1}) {
        manageForm->manageDevice(QString::fromLatin1(proxyIP), version);
        // Read just before the walk, so requests counted earlier are left out of the difference.
        const int before = proxy.requestCount();
        select(QStringLiteral("IF-MIB::ifTable"));
        manageForm->walkButton->click();
        finish();
        const int objects = int(manageForm->walkResults->rows().size());
        // More than 40 objects cannot fit in one GetBulk of 25, so the v2c pass has to continue
        // from where a reply ended.
        ASSERT_GT(objects, 40);
        // One request per object and one past the end; or 25 objects per GetBulk.
        EXPECT_EQ(proxy.requestCount() - before, version == 0 ? objects + 1 : objects / 25 + 1) << version;
    }
}

TEST_F(MibBrowser, TableViewEqualsSnmptable)
{
    expectTableAsTool(QStringLiteral("hrDeviceTable"), "hrDeviceTable", false);
    // A column selects its table too.
    expectTableAsTool(QStringLiteral("ifOperStatus"), "ifTable", false);

    // A vendor's module loaded through Load MIB.
    prompts.answerNextFile(mibFolder + QStringLiteral("/VIREO-LAB-MIB.mib"));
    // The file answer is queued above, before this call, because loading asks for the file while
    // it runs.
    MainForm->loadMIBButtonClick();
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('|')).toStdString();
    // Activates the form again after the load, before the new module's nodes are looked up.
    manageForm->FormActivate();
    finish();
    // The row node is selected here, while snmptable is given the table itself.
    expectTableAsTool(QStringLiteral("labPortEntry"), "labPortTable", true);
    // A reference to the form's own model, so the check after Refresh reads the new cells through
    // it.
    const TableResultModel& table = *manageForm->tableResults;
    ASSERT_EQ(table.rowCount(), 3);
    // Rows follow the ports 1, 2 and 7, so row 2 is port 7, a number that appears only in the
    // OIDs.
    EXPECT_EQ(table.data(table.index(2, 0)).toString(), QStringLiteral("7"));
    // Column 0 is the index, so column 2 is labPortState, and row 1 is port 2.
    EXPECT_EQ(table.data(table.index(1, 2)).toString(), QStringLiteral("closed(2)"));
    EXPECT_EQ(table.data(table.index(1, 3)).toString(), QStringLiteral("(8640000) 1 day, 0:00:00.00"));

    // Set on a writable cell through the cell editor, then Refresh shows it.
    emit manageForm->tableResultView->doubleClicked(table.index(1, 1));
    ASSERT_TRUE(snmpSetForm->isVisible());
    EXPECT_EQ(snmpSetForm->nameLabeledEdit->text(), QStringLiteral("labPortName"));
    EXPECT_EQ(snmpSetForm->valueLabeledEdit->text(), QStringLiteral("core"));
    // The suffix picks the row: added to the column's OID it names port 2's instance, the one read
    // back from the agent below.
    EXPECT_EQ(snmpSetForm->pendingIndexSuffix, QStringLiteral(".2"));
    snmpSetForm->valueLabeledEdit->edit()->setText(QStringLiteral("distribution"));
    snmpSetForm->setButton->click();
    finish();
    EXPECT_EQ(prompts.infos.last(), QStringLiteral("SNMP Set status (127.0.0.9): successful"));
    // Asks the agent itself, so a success message alone is not enough to pass.
    EXPECT_EQ(agent->get("1.3.6.1.4.1.99990.1.2.1.2.2"), "distribution");
    manageForm->refreshTableButton->click();
    finish();
    // The cell is checked only after Refresh has finished, so the new text has to come from
    // reading the table again.
    EXPECT_EQ(table.data(table.index(1, 1)).toString(), QStringLiteral("distribution"));
}
