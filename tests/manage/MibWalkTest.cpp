// The browser's walk and table read over a scripted SNMP peer: where a walk ends and what it says,
// for SNMPv1 and SNMPv2c, and how a table's answers become rows and cells.

#include "../mib/MibFixture.h"

#include "manage/MibWalk.h"
#include "mib/ISnmpMib.h"
#include "protocol/Ber.h"

#include <deque>
#include <gtest/gtest.h>

namespace {

// Answers each request from a script, one entry per request, and records what was asked.
class ScriptedSnmp : public SnmpAccess {
public:
    // Used up from the front, one entry for each getNext. A walk that asks once more than scripted
    // gets a failure, so extra requests show up in the test.
    std::deque<GetNextResult> nexts;
    std::deque<BulkResult> bulks;
    std::vector<std::string> asked;
    // Filled by getBulk alone, so an empty list after a walk shows that it used get-next
    // throughout.
    std::vector<std::int32_t> repetitions;

    GetNextResult get(const std::string&, const std::string&, const std::string&, std::int32_t) override { return {}; }
    GetNextResult getNext(const std::string&, const std::string& oid, const std::string&, std::int32_t) override
    {
        asked.push_back(oid);
        // An exhausted script plays a silent agent: an empty OID with the failure text in the
        // value's place. The case "v1 no answer part-way" relies on this, as it scripts one answer
        // and the second request ends up here.
        if (nexts.empty())
            return {std::string(), "no answer"};
        // Copied before the pop, which destroys the front element.
        GetNextResult r = nexts.front();
        nexts.pop_front();
        return r;
    }
    std::string set(const std::string&, const std::string&, const std::string&, const std::string&, std::uint8_t,
                    std::int32_t) override
    {
        return {};
    }
    BulkResult getBulk(const std::string&, const std::string& oid, const std::string&, std::int32_t r) override
    {
        asked.push_back(oid);
        repetitions.push_back(r);
        if (bulks.empty())
            return {{}, 0, "no answer"};
        BulkResult b = bulks.front();
        bulks.pop_front();
        return b;
    }
};

// The defaults suit tests that only count objects. An empty value with the tag Null or
// EndOfMibView makes the answers that mark an end or a refusal.
GetNextResult obj(const std::string& oid, const std::string& value = "1", std::uint8_t tag = ValueTag::Integer)
{
    return {oid, value, tag};
}

struct WalkCase {
    const char* what;
    std::int32_t version;
    std::vector<GetNextResult> nexts;
    std::vector<BulkResult> bulks;
    // Objects handed to the callback, not answers received: the answer that ends a walk is not
    // counted. The first case scripts three answers and expects 2.
    std::size_t objects;
    const char* failure; // a part of it; "" for a clean end
    // The repetitions asked for in each get-bulk, in order. The whole list is compared, so it also
    // fixes how many get-bulks are sent.
    std::vector<std::int32_t> repetitions;
};

TEST(MibWalk, WhereAWalkEndsAndWhatItSays)
{
    const std::string root = "1.3.6.1.2.1.1";
    // A get-next answer is written as OID, value, tag and error status; with an empty OID the
    // second member is the failure text. A bulk answer is its bindings, error status and failure
    // text. Status 1 is tooBig and 5 is genErr. Each tooBig halves the repetitions, rounding down:
    // 25, 12, 6, 3, 1. Once even 1 is refused, the scripted get-next answers take over.
    const WalkCase cases[] = {
        {"v1 leaves the subtree", SnmpVersion::V1,
         {obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.1.2.0"), obj("1.3.6.1.2.1.2.1.0")}, {}, 2, "", {}},
        {"v1 end of the agent's objects: the OID asked for comes back", SnmpVersion::V1,
         {obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.1.1.0", "", ValueTag::Null)}, {}, 1, "", {}},
        {"v1 going backwards", SnmpVersion::V1, {obj("1.3.6.1.2.1.1.5.0"), obj("1.3.6.1.2.1.1.3.0")}, {}, 1,
         "out of order", {}},
        {"v1 no answer part-way", SnmpVersion::V1, {obj("1.3.6.1.2.1.1.1.0")}, {}, 1, "No answer from the agent", {}},
        {"v1 a socket failure", SnmpVersion::V1, {{std::string(), "Connection refused"}}, {}, 0,
         "The request failed: Connection refused", {}},
        {"v1 an answer that is no OID", SnmpVersion::V1, {obj("1.3.6.1.2.1.1.1.0"), obj("x.y")}, {}, 1, "", {}},
        {"v2c endOfMibView", SnmpVersion::V2c, {},
         {{{obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.1.2.0"), obj(root, "", ValueTag::EndOfMibView)}, 0, ""}}, 2, "", {25}},
        {"v2c two requests, the second leaving the subtree", SnmpVersion::V2c, {},
         {{{obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.1.2.0")}, 0, ""},
          {{obj("1.3.6.1.2.1.1.3.0"), obj("1.3.6.1.2.1.2.1.0"), obj("1.3.6.1.2.1.2.2.1.1.1")}, 0, ""}},
         3, "", {25, 25}},
        {"v2c tooBig asks for fewer", SnmpVersion::V2c, {},
         {{{obj(root, "", ValueTag::Null)}, 1, ""}, {{obj(root, "", ValueTag::Null)}, 1, ""},
          {{obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.3.1")}, 0, ""}},
         1, "", {25, 12, 6}},
        {"v2c genErr", SnmpVersion::V2c, {}, {{{obj(root, "", ValueTag::Null)}, 5, ""}}, 0, "The agent answered genErr",
         {25}},
        // tooBig without bindings, at every size: the walk goes on with get-next.
        {"v2c tooBig at every size", SnmpVersion::V2c,
         {obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.2.1.0")},
         {{{}, 1, ""}, {{}, 1, ""}, {{}, 1, ""}, {{}, 1, ""}, {{}, 1, ""}}, 1, "", {25, 12, 6, 3, 1}},
        {"v1 genErr", SnmpVersion::V1, {obj("1.3.6.1.2.1.1.1.0"), {"1.3.6.1.2.1.1.1.0", "", ValueTag::Null, 5}}, {}, 1,
         "The agent answered genErr", {}},
        {"v1 tooBig without a binding", SnmpVersion::V1, {{std::string(), std::string(), 0, 1}}, {}, 0,
         "The agent answered tooBig", {}},
        {"v2c no answer", SnmpVersion::V2c, {}, {}, 0, "No answer from the agent", {25}},
    };
    for (const WalkCase& c : cases) {
        // A new peer for each case, so that answers left over and requests recorded do not leak
        // into the next one.
        ScriptedSnmp snmp;
        snmp.nexts.assign(c.nexts.begin(), c.nexts.end());
        snmp.bulks.assign(c.bulks.begin(), c.bulks.end());
        std::vector<WalkedObject> read;
        // The empty fourth member means there is no stop function, which is why no case may end as
        // stopped. The callback can run once per batch, so the batches are gathered before
        // counting.
        const WalkEnd end = walkSubtree(WalkPeer{snmp, "10.0.0.1", "public", {}, c.version}, root,
                                        [&](std::vector<WalkedObject>&& objects) {
                                            read.insert(read.end(), objects.begin(), objects.end());
                                        });
        EXPECT_EQ(read.size(), c.objects) << c.what;
        EXPECT_FALSE(end.stopped) << c.what;
        EXPECT_TRUE(end.failure.contains(QString::fromLatin1(c.failure))) << c.what << ": " << end.failure.toStdString();
        // Every string contains the empty string, so the check above passes for any text when a
        // clean end is expected. This one makes sure that nothing was reported.
        if (!*c.failure) {
            EXPECT_TRUE(end.failure.isEmpty()) << c.what << ": " << end.failure.toStdString();
        }
        EXPECT_EQ(snmp.repetitions, c.repetitions) << c.what;
        // Each request asks after the last object read.
        if (!snmp.asked.empty()) {
            // Get-next answers with what follows the OID asked for, so asking for the root itself
            // brings in the first object below it.
            EXPECT_EQ(snmp.asked.front(), root) << c.what;
        }
    }

    // Stop is looked at before each request.
    ScriptedSnmp snmp;
    snmp.nexts = {obj("1.3.6.1.2.1.1.1.0"), obj("1.3.6.1.2.1.1.2.0")};
    int requests = 0;
    // The first call raises requests to 1, which is not above 1, so one request goes out; the
    // second call gives 2 and stops the walk. The second scripted answer stays unused.
    const WalkEnd end = walkSubtree(WalkPeer{snmp, "10.0.0.1", "public", [&] { return ++requests > 1; }}, root,
                                    [](std::vector<WalkedObject>&&) {});
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(snmp.asked, std::vector<std::string>{root});
}

TEST(MibWalk, TableRowsByIndexAndColumnsByObject)
{
    ISnmpMib mib;
    mib.load(mibtest::sixStandardMibs());
    const MibNodeList& nodes = mib.nodes();
    const MibNode& ifOperStatus = nodes.definitionAt(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.2.2.1.8")));
    // Asserted below because entry is dereferenced there and handed to readTable.
    const MibNode* entry = tableRowOf(nodes, ifOperStatus);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, QStringLiteral("ifEntry"));
    // Compared by address: a column and the table itself must both lead to the same row node. A
    // scalar outside any table gives null.
    EXPECT_EQ(tableRowOf(nodes, nodes.definitionAt(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.2.2")))), entry);
    EXPECT_EQ(tableRowOf(nodes, nodes.definitionAt(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.1.5")))), nullptr);

    // Rows in index order, a row only a later column has among them; a row one column lacks has an
    // empty cell there; objects below the row that are no column of it are left out.
    ScriptedSnmp snmp;
    // Ends in a dot so that column and index can follow: "8.10" is column 8 of row 10.
    const std::string e = "1.3.6.1.2.1.2.2.1.";
    // Answers come column by column, as get-next delivers them. Index 5 appears in column 2 only,
    // 99 is no column of the row, and the last OID lies outside it and ends the walk.
    snmp.nexts = {obj(e + "1.1"), obj(e + "1.2"), obj(e + "1.10"), obj(e + "2.1", "lo", ValueTag::OctetString),
                  obj(e + "2.5", "x", ValueTag::OctetString), obj(e + "2.10", "eth9", ValueTag::OctetString),
                  obj(e + "8.2", "2"), obj(e + "8.10", "1"), obj(e + "99.1", "7"), obj("1.3.6.1.2.1.3.1.1.1.1")};
    WalkEnd end;
    std::vector<int> progress;
    const TableData table = readTable(WalkPeer{snmp, "10.0.0.1", "public"}, nodes, *entry, end,
                                      [&](int objects) { progress.push_back(objects); });
    EXPECT_TRUE(end.failure.isEmpty());
    EXPECT_EQ(table.table, QStringLiteral("ifTable"));
    EXPECT_EQ(table.headings().mid(0, 4), (QStringList{QStringLiteral("Index"), QStringLiteral("ifIndex"),
                                                       QStringLiteral("ifDescr"), QStringLiteral("ifType")}));
    // The columns come from the MIB, not from the answers, which touch only three of them. The
    // Index heading is not counted here.
    EXPECT_EQ(table.columns.size(), 22u);
    // Indexes sort as numbers: as text, 10 would come before 2. Asserted because the cells below
    // are reached by row position.
    ASSERT_EQ(table.indexes, (std::vector<QString>{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("5"),
                                                   QStringLiteral("10")}));
    EXPECT_EQ(table.cells[0][1].text, QStringLiteral("lo"));
    // Cells are addressed by row position, then column position, both from 0. This is index 2
    // under ifDescr, for which no 2.2 was scripted.
    EXPECT_FALSE(table.cells[1][1].present);
    EXPECT_FALSE(table.cells[2][0].present);
    EXPECT_EQ(table.cells[2][1].text, QStringLiteral("x"));
    // Position 7 is column 8, ifOperStatus. The text joins the MIB's name for the value with the
    // number, while raw keeps the value as it was answered.
    EXPECT_EQ(table.cells[1][7].text, QStringLiteral("down(2)"));
    EXPECT_EQ(table.cells[3][7].text, QStringLiteral("up(1)"));
    EXPECT_EQ(table.cells[3][7].raw, "1");
    // Nine of the ten answers count: 99.1 was read even though it gets no cell, and the last one
    // is outside the row.
    EXPECT_EQ(progress.back(), 9);
}

}  // namespace
