// The OID tree, Find, a node's details and the rendering of values, over the six standard modules.

#include "MibFixture.h"

#include "mib/ISnmpMib.h"
#include "mib/MibTree.h"
#include "mib/MibValues.h"
#include "protocol/Ber.h"

#include <gtest/gtest.h>

using namespace mibtest;

namespace {

// Turns a QString into a std::string, so that gtest compares plain text and prints it readably
// when a check fails.
std::string s(const QString& text)
{
    return text.toStdString();
}

// The modules are loaded and the tree is built once for the whole suite, and the tests share both
// through static pointers. The tests only query them, so none depends on what another did or on
// the order they run in.
class StandardTree : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mib = new ISnmpMib;
        // Loading has to come before the snapshot below, because the tree is built from what that
        // snapshot holds.
        mib->load(sixStandardMibs());
        tree = new MibTree(mib->snapshot());
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation: the tree was built from the mib's snapshot,
        // so it goes first.
        delete tree;
        delete mib;
    }
    // Goes from name to OID, from OID to tree id, and from there to the loaded definition. A name
    // that leads nowhere is reported as a failure, and the caller gets an empty node instead of a
    // null reference.
    static const MibNode& node(const char* name)
    {
        const int id = tree->idOf(mib->oidOf(QString::fromLatin1(name)));
        // EXPECT does not leave the function, so the lines below must still cope with a negative
        // id.
        EXPECT_GE(id, 0) << name;
        // Static, because a reference to it is returned and must outlive the call.
        static const MibNode none;
        const MibNode* found = id >= 0 ? tree->definition(id) : nullptr;
        return found ? *found : none;
    }
    static ISnmpMib* mib;
    static MibTree* tree;
};
ISnmpMib* StandardTree::mib = nullptr;
MibTree* StandardTree::tree = nullptr;

TEST_F(StandardTree, RegistrationHierarchy)
{
    // The last part of a path is the name looked up; the parts before it are the ancestors the
    // tree has to supply by itself.
    const struct {
        const char* path;
        int kind;
    } rows[] = {
        {"iso/org/dod/internet/mgmt/mib-2/interfaces/ifTable/ifEntry/ifOperStatus", MibKindColumn},
        {"iso/org/dod/internet/mgmt/mib-2/interfaces/ifTable/ifEntry", MibKindRow},
        {"iso/org/dod/internet/mgmt/mib-2/interfaces/ifTable", MibKindTable},
        {"iso/org/dod/internet/mgmt/mib-2/interfaces/ifNumber", MibKindScalar},
        {"iso/org/dod/internet/mgmt/mib-2/system/sysDescr", MibKindScalar},
        {"iso/org/dod/internet/mgmt/mib-2/ifMIB/ifMIBObjects/ifXTable/ifXEntry/ifHCInOctets", MibKindColumn},
        {"iso/org/dod/internet/mgmt/mib-2/host/hrDevice/hrDeviceTable/hrDeviceEntry/hrDeviceStatus", MibKindColumn},
        {"iso/org/dod/internet/snmpV2/snmpModules/snmpMIB/snmpMIBObjects/snmpTraps/linkDown", MibKindNotification},
        {"iso/org/dod/internet/private/enterprises", MibKindNode},
        {"ccitt/zeroDotZero", MibKindNode},
    };
    for (const auto& row : rows) {
        const QStringList names = QString::fromLatin1(row.path).split(QLatin1Char('/'));
        // Only the last name goes in, so the full path compared below comes from the tree's own
        // parent links.
        const int id = tree->idOf(mib->oidOf(names.last()));
        // Stops the test here, as a negative id must not reach path() and at().
        ASSERT_GE(id, 0) << row.path;
        EXPECT_EQ(s(tree->path(id).join(QLatin1Char('/'))), row.path);
        EXPECT_EQ(tree->at(id).kind, row.kind) << row.path;
    }
    // iso and ccitt are named though no module defines them.
    ASSERT_EQ(tree->roots().size(), 2u);
    // Roots stand in arc order: ccitt is arc 0 and iso is arc 1.
    EXPECT_EQ(s(tree->at(tree->roots()[0]).name), "ccitt");
    EXPECT_EQ(s(tree->at(tree->roots()[1]).name), "iso");
    // A node that is in the tree only to carry others has no definition, so callers of
    // definition() must expect nullptr.
    EXPECT_EQ(tree->definition(tree->roots()[1]), nullptr);
    // A caption is the name and the last arc of the OID: 1.3.6.1.2.1.2.2.1.8 ends in 8, hence
    // "ifOperStatus (8)".
    EXPECT_EQ(s(tree->caption(tree->idOf(QStringLiteral("1.3.6.1.2.1.2.2.1.8")))), "ifOperStatus (8)");
    EXPECT_EQ(s(tree->caption(tree->roots()[1])), "iso (1)");

    // Every loaded node once, under the node of its OID's prefix, children in arc order.
    int defined = 0;
    for (int id : tree->inOrder()) {
        const MibTreeNode& n = tree->at(id);
        // The comparison adds 1 for a node tied to a loaded definition and 0 for one without, such
        // as iso.
        defined += n.nodeIndex > 0;
        // A root has a negative parent, so the prefix check applies only below the roots.
        if (n.parent >= 0)
            EXPECT_EQ(s(n.oid), s(tree->at(n.parent).oid + QLatin1Char('.') + QString::number(n.arc)));
        // Starts at 1 to compare neighbours, so an empty or single child list is skipped. The
        // strict comparison also rejects two siblings with the same arc.
        for (size_t c = 1; c < n.children.size(); ++c)
            EXPECT_LT(tree->at(n.children[c - 1]).arc, tree->at(n.children[c]).arc);
        if (n.nodeIndex > 0)
            EXPECT_EQ(s(tree->definition(id)->oid), s(n.oid));
    }
    // Together with the checks in the loop, this total shows a definition that was left out of the
    // tree or entered twice.
    EXPECT_EQ(defined, mib->nodes().count());
}

TEST_F(StandardTree, DetailsFromTheModules)
{
    // An empty string in a row means that the text must be empty, not that it goes unchecked.
    const struct {
        const char* name;
        const char* syntax;
        const char* status;
        const char* units;
        const char* hint;
        const char* index;
    } rows[] = {
        {"ifOperStatus", "INTEGER {up(1), down(2), testing(3), unknown(4), dormant(5), notPresent(6), lowerLayerDown(7)}",
         "current", "", "", ""},
        {"sysDescr", "DisplayString (SIZE (0..255))", "current", "", "255a", ""},
        {"ifIndex", "InterfaceIndex (1..2147483647)", "current", "", "d", ""},
        {"ifPhysAddress", "PhysAddress", "current", "", "1x:", ""},
        {"hrMemorySize", "KBytes (0..2147483647)", "current", "KBytes", "", ""},
        {"ifEntry", "", "current", "", "", "ifIndex"},
        {"ifXEntry", "", "current", "", "", "AUGMENTS ifEntry: ifIndex"},
        {"hrDeviceEntry", "", "current", "", "", "hrDeviceIndex"},
        {"hrStorageAllocationUnits", "Integer32 (1..2147483647)", "current", "Bytes", "", ""},
        {"ifStackStatus", "RowStatus {active(1), notInService(2), notReady(3), createAndGo(4), createAndWait(5), destroy(6)}",
         "current", "", "", ""},
        {"ifType", "IANAifType", "current", "", "", ""},
        {"ifSpecific", "OBJECT IDENTIFIER", "deprecated", "", "", ""},
    };
    for (const auto& row : rows) {
        const MibNode& n = node(row.name);
        const QString syntax = syntaxText(n);
        // The enumeration of ifType is long, so only its beginning is compared; the syntax given
        // in its row is not used.
        if (std::string(row.name) == "ifType")
            EXPECT_TRUE(syntax.startsWith(QStringLiteral("IANAifType {other(1), regular1822(2),"))) << s(syntax);
        else
            EXPECT_EQ(s(syntax), row.syntax) << row.name;
        EXPECT_EQ(s(statusText(n.status)), row.status) << row.name;
        EXPECT_EQ(s(n.units), row.units) << row.name;
        EXPECT_EQ(s(n.hint), row.hint) << row.name;
        EXPECT_EQ(s(indexText(n)), row.index) << row.name;
    }
    EXPECT_EQ(node("hrSystemDate").hint, QStringLiteral("2d-1d-1d,1d:1d:1d.1d,1a1d:1d"));
    // The date type allows 8 or 11 octets, so there is no single fixed size and -1 stands for
    // that.
    EXPECT_EQ(node("hrSWInstalledDate").fixedSize, -1);
}

TEST_F(StandardTree, FindByNameOidAndInstance)
{
    // The names are the expected matches in order, the instance is what remains of the query after
    // the node's own OID, and the note is a part of the message. For example,
    // 1.3.6.1.2.1.2.2.1.8.3 is ifOperStatus with instance "3", while an address below mib-2 that
    // has no object there gives mib-2, no instance and a note.
    const struct {
        const char* query;
        std::vector<const char*> names;
        const char* instance;
        const char* note;
    } rows[] = {
        {"ifoperstatus", {"ifOperStatus"}, "", ""},
        {"octets", {"ifInOctets", "ifOutOctets", "ifHCInOctets", "ifHCOutOctets"}, "", ""},
        {"ifTable", {"ifTable", "ifTableLastChange"}, "", ""},
        {"1.3.6.1.2.1.2.2.1.8", {"ifOperStatus"}, "", ""},
        {".1.3.6.1.2.1.2.2.1.8", {"ifOperStatus"}, "", ""},
        {"1.3.6.1.2.1.2.2.1.8.3", {"ifOperStatus"}, "3", ""},
        {" .1.3.6.1.2.1.4.20.1.3.10.0.0.1 ", {"mib-2"}, "", "nearest is mib-2"},
        {"1.3.6.1.2.1.1.5.0", {"sysName"}, "0", ""},
        {"ifOperStatus.3", {"ifOperStatus"}, "3", ""},
        {"IF-MIB::ifIndex", {"ifIndex"}, "", ""},
        {"1", {"iso"}, "", ""},
        {"1.3.6.1.2.1.2.2", {"ifTable"}, "", ""},
        {"5.6", {}, "", "No MIB node lies on the path"},
        {"no-such-thing", {}, "", "No MIB node matches"},
        {"", {}, "", "Type a name or an OID"},
    };
    for (const auto& row : rows) {
        const MibFindResult found = findInTree(*tree, QString::fromLatin1(row.query));
        std::vector<std::string> names;
        for (int id : found.matches)
            names.push_back(s(tree->path(id).constLast()));
        // Whole lists are compared, so an extra match or another order fails as well as a missing
        // one.
        EXPECT_EQ(names, std::vector<std::string>(row.names.begin(), row.names.end())) << row.query;
        EXPECT_EQ(s(found.instance), row.instance) << row.query;
        EXPECT_TRUE(found.note.contains(QString::fromLatin1(row.note))) << row.query << ": " << s(found.note);
        // Every string contains the empty string, so the check above says nothing for a row
        // without a note; here the note has to be really empty.
        if (!*row.note)
            EXPECT_TRUE(found.note.isEmpty()) << row.query << ": " << s(found.note);
    }
}

TEST_F(StandardTree, ValuesAsTheMibSaysToShowThem)
{
    // TimeTicks are hundredths of a second: 12345 is 123.45 s, shown as 0:02:03.45, and 8640000 is
    // 86400 s, exactly one day. In the hrSystemDate row the octets 07 e8 make the year 2024 and 2b
    // is the plus sign of the zone.
    const struct {
        const char* name; // nullptr: no node known
        std::uint8_t tag;
        // Numbers, OIDs and addresses are given as text, octet strings as their bytes. Values with
        // zero bytes are built with an explicit length, since a plain literal would end at the
        // first zero.
        std::string raw;
        const char* shown;
    } rows[] = {
        {"ifOperStatus", ValueTag::Integer, "2", "down(2)"},
        {"ifOperStatus", ValueTag::Integer, "9", "9"},
        {"ifIndex", ValueTag::Integer, "3", "3"},
        {"sysUpTime", ValueTag::TimeTicks, "12345", "(12345) 0:02:03.45"},
        {"sysUpTime", ValueTag::TimeTicks, "8640000", "(8640000) 1 day, 0:00:00.00"},
        {"sysUpTime", ValueTag::TimeTicks, "190000001", "(190000001) 21 days, 23:46:40.01"},
        {"ifPhysAddress", ValueTag::OctetString, std::string("\x00\x0c\x29\x1a\x2b\x3c", 6), "00:0c:29:1a:2b:3c"},
        {"ifPhysAddress", ValueTag::OctetString, "", ""},
        {"sysDescr", ValueTag::OctetString, "Linux box 6.1", "Linux box 6.1"},
        {"sysObjectID", ValueTag::ObjectId, "1.3.6.1.4.1.8072.3.2.10", "enterprises.8072.3.2.10"},
        {"ifSpecific", ValueTag::ObjectId, "0.0", "zeroDotZero"},
        {"hrSystemDate", ValueTag::OctetString, std::string("\x07\xe8\x01\x05\x0a\x03\x04\x00\x2b\x02\x00", 11),
         "2024-1-5,10:3:4.0,+2:0"},
        {"ifInOctets", ValueTag::Counter, "4294967295", "4294967295"},
        {"hrMemorySize", ValueTag::Integer, "2048", "2048 KBytes"},
        {"hrStorageAllocationUnits", ValueTag::Integer, "4096", "4096 Bytes"},
        {"ifHCInOctets", ValueTag::Counter64, "18446744073709551615", "18446744073709551615"},
        {"ifAlias", ValueTag::OctetString, std::string("\x01\xff", 2), "01 FF"},
        {nullptr, ValueTag::OctetString, std::string("ab\x00", 3), "61 62 00"},
        {nullptr, ValueTag::OctetString, "caf\xc3\xa9", "caf\xc3\xa9"},
        {nullptr, ValueTag::IpAddress, "10.0.0.1", "10.0.0.1"},
        {nullptr, ValueTag::NoSuchInstance, "", "noSuchInstance"},
        {"ifOperStatus", ValueTag::NoSuchObject, "", "noSuchObject"},
    };
    for (const auto& row : rows) {
        // Without a node there is no enumeration, hint or unit, and the rendering rests on the tag
        // and the bytes alone.
        const MibNode* n = row.name ? &node(row.name) : nullptr;
        // The loaded nodes are passed along so that an OID value can be shown by name, as in
        // enterprises.8072.3.2.10.
        EXPECT_EQ(s(renderValue(n, row.tag, row.raw, &mib->nodes())), row.shown) << (row.name ? row.name : "-");
    }
    QString text;
    // "d-2" sets the decimal point two places from the right and fills with zeros: 1234 gives
    // 12.34 and -5 gives -0.05. The letters x, o and b choose base 16, 8 and 2.
    const struct {
        qint64 value;
        const char* hint;
        const char* shown;
    } integers[] = {{1234, "d-2", "12.34"}, {-5, "d-2", "-0.05"}, {7, "d", "7"}, {255, "x", "ff"}, {8, "o", "10"}, {5, "b", "101"}};
    for (const auto& row : integers) {
        // ASSERT, because after a refusal the text could not be taken for the result of this row.
        ASSERT_TRUE(integerByHint(row.value, QString::fromLatin1(row.hint), text)) << row.hint;
        EXPECT_EQ(s(text), row.shown) << row.hint;
    }
    // Malformed hints are refused through the return value: a "d-" without digits here, an unknown
    // format letter in the next line.
    EXPECT_FALSE(integerByHint(1, QStringLiteral("d-x"), text));
    EXPECT_FALSE(octetsByHint("ab", QStringLiteral("1q"), text));
    // The star takes the first octet, 2, as a repeat count: 0a and 0b become 10 and 11 with a dot
    // between them, the slash ends the group, and the last octet gives 3.
    ASSERT_TRUE(octetsByHint(QByteArrayView("\x02\x0a\x0b\x03", 4), QStringLiteral("*1d./1d"), text));
    EXPECT_EQ(s(text), "10.11/3");

    // A Set takes an enumeration by its label, with or without its number.
    const MibNode& admin = node("ifAdminStatus");
    EXPECT_EQ(s(setValueText(admin, QStringLiteral("down"))), "2");
    EXPECT_EQ(s(setValueText(admin, QStringLiteral("testing(3)"))), "3");
    // A number that is no member of the enumeration passes through unchanged.
    EXPECT_EQ(s(setValueText(admin, QStringLiteral("7"))), "7");
    // sysName has no enumeration, so the same word stays plain text.
    EXPECT_EQ(s(setValueText(node("sysName"), QStringLiteral("down"))), "down");
}

}  // namespace
