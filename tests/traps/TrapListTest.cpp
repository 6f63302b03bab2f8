/*
 * Tests the compact byte record of a trap and the list model that keeps traps in that form,
 * without a station or a network. The record tests write a trap to bytes, check them and read them
 * back, then feed the check damaged bytes. The list tests pass traps in as batches of objects or
 * as a run of records, and compare the cells, the insert signals and the traps read back. The same
 * helpers build and compare the traps throughout, so a field added to the trap has to be added to
 * them too.
 */
#include "support/qt/ScriptedPrompts.h"
#include "traps/TrapListModel.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Fills the fields a test does not choose with fixed values. The arrival time is the same for
// every trap, so all of them have the same time text, and the list test can expect the first
// trap's text in each row.
TrapObject makeTrap(const QString& host, const QString& genTrap, const QString& specTrap, const QStringList& oids,
                    const QStringList& values)
{
    TrapObject t;
    t.host = host;
    t.port = 40162;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t.genTrap = genTrap;
    t.specTrap = specTrap;
    t.version = 1;
    t.timeTicks = -1;
    t.community = QStringLiteral("pub'lic");
    t.mibOID = oids;
    t.mibValue = values;
    t.setArrival(1700000000123);
    return t;
}

// Copies the traps into the owning pointers that the list's append takes. Append empties the
// vector it is given, so each call needs a new batch.
std::vector<std::unique_ptr<TrapObject>> batchOf(std::initializer_list<TrapObject> traps)
{
    std::vector<std::unique_ptr<TrapObject>> batch;
    for (const TrapObject& t : traps)
        batch.push_back(std::make_unique<TrapObject>(t));
    return batch;
}

// Uses EXPECT rather than ASSERT, so one run reports every field that differs and not just the
// first.
void expectSameTrap(const TrapObject& a, const TrapObject& b)
{
    EXPECT_EQ(a.host, b.host);
    EXPECT_EQ(a.port, b.port);
    EXPECT_EQ(a.enterprise, b.enterprise);
    EXPECT_EQ(a.genTrap, b.genTrap);
    EXPECT_EQ(a.specTrap, b.specTrap);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.timeTicks, b.timeTicks);
    EXPECT_EQ(a.community, b.community);
    EXPECT_EQ(a.mibOID, b.mibOID);
    EXPECT_EQ(a.mibValue, b.mibValue);
    EXPECT_EQ(a.timeText, b.timeText);
    EXPECT_EQ(a.arTime.at, b.arTime.at);
}

// Every field comes back from the compact record as it went in, extreme values and texts that are
// not plain ASCII included.
TEST(TrapRecord, KeepsEveryFieldOfTheTrap)
{
    TrapObject plain = makeTrap("10.0.0.5", "2", "0", {"ifIndex.2"}, {"2"});
    TrapObject extremes = makeTrap("", "6", "4294967295", {}, {});
    // The lowest int is written as a subtraction because 2147483648 itself does not fit an int.
    extremes.port = -2147483647 - 1;
    extremes.version = 2147483647;
    extremes.timeTicks = static_cast<decltype(extremes.timeTicks)>(0x80000000u);
    extremes.arTime = {};
    extremes.timeText.clear();
    // The 300 characters make a length too large for one byte. The last value is a null string;
    // QString compares null and empty as equal, so the comparison accepts either on the way back.
    TrapObject texts = makeTrap("10.0.0.6", "3", "0", {"sysDescr.0", "1.3.6.1.4.1.9.9.1", "ifAlias.1"},
                                {QStringLiteral("Zürich ☃ \u00ff"), QString(300, QLatin1Char('x')), QString()});
    // The explicit size keeps the zero byte inside the text; without it the conversion would stop
    // after the a.
    texts.community = QString::fromUtf8("a\0b", 3);
    for (const TrapObject* t : {&plain, &extremes, &texts}) {
        std::string record;
        trapRecord::append(record, *t);
        // The check returns the length of a whole record, or 0 when it refuses the bytes. It has
        // to pass first, because size and read get a bare pointer and cannot tell where the data
        // ends.
        ASSERT_EQ(trapRecord::check(record), record.size());
        ASSERT_EQ(trapRecord::size(record.data()), record.size());
        expectSameTrap(trapRecord::read(record.data()), *t);
    }
    std::string one;
    trapRecord::append(one, plain);
    EXPECT_LT(one.size(), 100u) << "a trap with one binding takes " << one.size() << " bytes";
}

// A record cut anywhere, or whose lengths or binding count claim more than is there, is refused
// before anything is read beyond it.
TEST(TrapRecord, RefusesRecordsCutShortOrClaimingTooMuch)
{
    std::string record;
    trapRecord::append(record, makeTrap("10.0.0.5", "2", "0", {"ifIndex.2", "ifDescr.2"}, {"2", "eth1"}));
    // Starts with a cut at 0, so empty input must be refused as well.
    for (std::size_t cut = 0; cut < record.size(); ++cut)
        EXPECT_EQ(trapRecord::check(std::string_view(record).substr(0, cut)), 0u) << cut;

    struct Case {
        const char* what;
        std::string bytes;
    };
    // The first byte gives the number of bytes that follow it. In the third case 6 bytes follow:
    // four numbers, then a text claiming 127 bytes where one is left. The sizes are passed
    // explicitly because a plain C string would end at the first zero byte.
    const Case cases[] = {
        {"length beyond the data", std::string("\x7f\x00", 2)},
        {"over-long length", std::string(11, '\xff')},
        {"text beyond its record", std::string("\x06\x00\x00\x00\x00\x7f\x00", 7)},
        {"binding count beyond its record", std::string("\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x7f", 12)},
        {"bytes left over after the last binding", std::string("\x0c\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 13)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trapRecord::check(c.bytes), 0u) << c.what;
    // The smallest whole record: four zero numbers, six empty texts, no binding.
    EXPECT_EQ(trapRecord::check(std::string("\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)), 12u);
}

// The list shows the grid's four texts, ends with one empty row, inserts each batch as one block of
// rows, and keeps every trap whole.
TEST(TrapList, ListsBatchesAsOneInsertionWithTheGridTexts)
{
    TrapListModel list;
    for (int c = 0; c < TrapListModel::columns; ++c)
        list.setHeaderData(c, Qt::Horizontal, QStringList({"IP", "Trap code", "MIBOID: OIDValue", "Time"})[c]);
    EXPECT_EQ(list.rowCount(), 1);
    // The signal's arguments are the parent, the first row and the last row, so the positions 1
    // and 2 read below are the ends of the inserted block.
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);

    const TrapObject first = makeTrap("10.0.0.5", "6", "17", {"ifIndex.2", "sysName.0"}, {"2", "core-sw"});
    const TrapObject second = makeTrap("10.0.0.6", "5", "0", {}, {});
    const TrapObject third = makeTrap("10.0.0.7", "9", "0", {"1.3.6.1.4.1.9.9.1"}, {"x"});
    auto batch = batchOf({first, second, third});
    std::string records;
    list.append(batch, &records);
    EXPECT_TRUE(batch.empty());
    ASSERT_EQ(inserted.size(), 1);
    // The three traps go in as rows 0 to 2, before the empty row, which moves from row 0 to row 3.
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 2);
    EXPECT_EQ(list.trapCount(), 3);
    EXPECT_EQ(list.rowCount(), 4);

    const auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < TrapListModel::columns; ++c)
            cells << list.index(r, c).data().toString();
        return cells;
    };
    // Generic code 6 shows the specific code instead of a name, and a code without a name shows as
    // unknown. Only the first binding gets a cell: sysName.0 is missing here, yet the stored trap
    // still has it.
    EXPECT_EQ(row(0), QStringList({"10.0.0.5", "17 (enterprise)", "ifIndex.2: 2", first.timeText}));
    EXPECT_EQ(row(1), QStringList({"10.0.0.6", "egp neighbor loss", "", first.timeText}));
    EXPECT_EQ(row(2), QStringList({"10.0.0.7", "unknown", "1.3.6.1.4.1.9.9.1: x", first.timeText}));
    EXPECT_EQ(row(3), QStringList({"", "", "", ""}));
    EXPECT_EQ(list.headerData(2, Qt::Horizontal).toString(), "MIBOID: OIDValue");
    expectSameTrap(*list.trap(0), first);
    expectSameTrap(*list.trap(2), third);
    EXPECT_FALSE(list.trap(3));
    EXPECT_FALSE(list.trap(-1));
    // The bytes handed out by append must equal the stored records joined in row order, so that
    // they can be listed again as they are.
    EXPECT_EQ(records, std::string(list.record(0)) + std::string(list.record(1)) + std::string(list.record(2)));

    // The records listed again go after the others, in one insertion.
    const TrapListModel::Appended again = list.appendRecords(records);
    EXPECT_EQ(again.traps, 3);
    EXPECT_TRUE(again.whole);
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(row(3), row(0));
    expectSameTrap(*list.trap(5), third);

    list.clear();
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.trapCount(), 0);
    EXPECT_FALSE(list.trap(0));
    EXPECT_EQ(row(0), QStringList({"", "", "", ""}));
    // Clearing drops the traps but must leave the headings set at the start.
    EXPECT_EQ(list.headerData(0, Qt::Horizontal).toString(), "IP");
}

// Records listed again stop at the first damaged one: those before it are listed, nothing after it.
TEST(TrapList, ListsRecordsUpToTheFirstDamagedOne)
{
    std::string records;
    for (int i = 0; i < 3; ++i)
        trapRecord::append(records, makeTrap(QStringLiteral("10.0.0.%1").arg(i), "2", "0", {"ifIndex.2"}, {"2"}));
    std::string oneRecord;
    trapRecord::append(oneRecord, makeTrap("10.0.0.9", "2", "0", {}, {}));
    // The damaged record claims 5 bytes, and enough bytes do follow, borrowed from the next
    // record. It is refused because even the smallest record needs 11 after its length: four
    // numbers, six text lengths and the binding count.
    const std::string damaged = records + std::string("\x05\x01", 2) + oneRecord;

    TrapListModel list;
    const TrapListModel::Appended appended = list.appendRecords(damaged);
    EXPECT_EQ(appended.traps, 3);
    EXPECT_FALSE(appended.whole);
    EXPECT_EQ(list.trapCount(), 3);
    EXPECT_EQ(list.index(2, 0).data().toString(), "10.0.0.2");

    // Claims one byte that is not there; the traps already listed must stay untouched.
    const TrapListModel::Appended none = list.appendRecords(std::string("\x01", 1));
    EXPECT_EQ(none.traps, 0);
    EXPECT_FALSE(none.whole);
    EXPECT_EQ(list.trapCount(), 3);
}

// Large records (a trap with many long bindings) are kept whole beside small ones.
TEST(TrapList, KeepsRecordsLargerThanABlock)
{
    // The values alone come to 200 times 2000, or 400,000 characters in one trap.
    QStringList names, values;
    for (int i = 0; i < 200; ++i) {
        names << QStringLiteral("ifDescr.%1").arg(i);
        values << QString(2000, QLatin1Char('a' + i % 26));
    }
    const TrapObject big = makeTrap("10.0.0.8", "3", "0", names, values);
    const TrapObject small = makeTrap("10.0.0.9", "2", "0", {"ifIndex.2"}, {"2"});
    TrapListModel list;
    // Each batch puts the big trap between two small ones, so the big ones land in rows 1, 4 and
    // 7, where r % 3 is 1. A small trap is thus stored both before and after each big one.
    for (int i = 0; i < 3; ++i) {
        auto batch = batchOf({small, big, small});
        list.append(batch);
    }
    ASSERT_EQ(list.trapCount(), 9);
    for (int r = 0; r < 9; ++r)
        expectSameTrap(*list.trap(r), r % 3 == 1 ? big : small);
}

} // namespace
