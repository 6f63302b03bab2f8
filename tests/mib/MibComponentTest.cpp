/*
 * Checks the MIB component from loading module files to looking up names, OIDs, access and type
 * codes. Text modules or saved files go into ISnmpMib::load, the results are read through nodes(),
 * nameOf and oidOf, and MibError reports what could not be done. The StandardMibs tests share one
 * loaded agent and must not change it, while the other tests build their own objects. Two tests
 * near the end hand definitions straight to MibNodeList and bytes straight to MibBinary, so that
 * overlaps and damage can be placed exactly. Node positions count from 1, and -1 means not found.
 */
#include "MibFixture.h"

#include "mib/ISnmpMib.h"
#include "mib/MibBinary.h"
#include "mib/MibError.h"
#include "mib/TAgent.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace mibtest;

namespace {

// Comparing as std::string lets GoogleTest print readable text when a check fails, and it compares
// contents even where the expected side is a plain char pointer.
std::string s(const QString& text)
{
    return text.toStdString();
}

// The same shape serves both directions, OID to name and name to OID.
struct TextCase {
    const char* input;
    const char* expected;
};

// Both codes are plain ints, so swapping an access constant with a type constant in a row would
// still compile. The access code comes first.
struct CodeCase {
    const char* name;
    int access;
    int type;
};

// Looks each name up as the browser does (OID of the name, its index, the node there).
template <size_t N>
void expectCodes(const ISnmpMib& mib, const CodeCase (&rows)[N])
{
    // ASSERT_GE returns from this helper at the first name without a node, so the remaining rows
    // are skipped. It also keeps item() from being called with -1, which would throw.
    for (const CodeCase& row : rows) {
        const int index = mib.nodes().indexOf(mib.oidOf(QString::fromLatin1(row.name)));
        ASSERT_GE(index, 1) << row.name;
        const MibNode node = mib.nodes().item(index);
        EXPECT_EQ(s(node.name), row.name);
        EXPECT_EQ(node.access, row.access) << row.name;
        EXPECT_EQ(node.type, row.type) << row.name;
    }
}

// One component with the six standard modules, shared by the read-only look-up tests.
class StandardMibs : public ::testing::Test {
protected:
    // GoogleTest calls this once before the first test of the suite, not before each test, so the
    // modules are parsed a single time. That is why agent has to be static.
    static void SetUpTestSuite()
    {
        agent = new TAgent;
        agent->Mib().load(sixStandardMibs());
    }
    // The pointer is reset so that it does not dangle when the suite runs again in the same
    // process.
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    // The const reference keeps the tests to look-ups, because a load in one test would change
    // what the next one sees.
    static const ISnmpMib& mib() { return agent->Mib(); }
    static TAgent* agent;
};
TAgent* StandardMibs::agent = nullptr;

TEST_F(StandardMibs, NamesOfOids)
{
    // The name comes from the longest known prefix, and the arcs left over are kept as a suffix.
    // For 1.3.6.1.4.1.9999.1.2 the prefix 1.3.6.1.4.1 is enterprises, which gives
    // enterprises.9999.1.2. A leading dot is accepted. The last row ends in 2^32, one more than
    // the largest arc.
    const TextCase rows[] = {
        {"1.3.6.1.2.1.1.5", "sysName"},
        {"1.3.6.1.2.1.2.2.1.2", "ifDescr"},
        {"1.3.6.1.2.1.2.2.1.2.3", "ifDescr.3"},
        {"1.3.6.1.2.1.25.2.3.1.5", "hrStorageSize"},
        {"1.3.6.1.2.1.1.5.0", "sysName.0"},
        {".1.3.6.1.2.1.1.3", "sysUpTime"},
        {"1.3.6.1.4.1.9999.1.2", "enterprises.9999.1.2"},
        {"1.3.6.1.6.3.1.1.5.3", "linkDown"},
        {"1.3.6.1.2.1.31.1.1.1.6.12", "ifHCInOctets.12"},
        // Nothing loaded names these.
        {"3.1.2", ""},
        {"", ""},
        {"1.3.6.1.2.1.1.5.", ""},
        {"1..3", ""},
        {"sysName", ""},
        {"1.3.6.1.2.1.1.5.4294967296", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(s(mib().nameOf(QString::fromLatin1(row.input))), row.expected) << row.input;
}

TEST_F(StandardMibs, OidsOfNames)
{
    // A name may carry its module in front and numeric arcs behind. The arcs are copied to the end
    // of the OID, so ifDescr.3 becomes 1.3.6.1.2.1.2.2.1.2 followed by .3.
    const TextCase rows[] = {
        {"sysName", "1.3.6.1.2.1.1.5"},
        {"SNMPv2-MIB::sysName", "1.3.6.1.2.1.1.5"},
        {"ifDescr", "1.3.6.1.2.1.2.2.1.2"},
        {"IF-MIB::ifDescr", "1.3.6.1.2.1.2.2.1.2"},
        {"ifDescr.3", "1.3.6.1.2.1.2.2.1.2.3"},
        {"IF-MIB::ifDescr.3", "1.3.6.1.2.1.2.2.1.2.3"},
        {"hrStorageSize", "1.3.6.1.2.1.25.2.3.1.5"},
        {"sysName.0", "1.3.6.1.2.1.1.5.0"},
        {"enterprises", "1.3.6.1.4.1"},
        // Group captions of the browser, wrong modules, malformed suffixes and case.
        {"sys", ""},
        {"", ""},
        {"IF-MIB::sysName", ""},
        {"sysname", ""},
        {"ifDescr.x", ""},
        {"ifDescr.", ""},
        {"1.3.6.1.2.1.1.5", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(s(mib().oidOf(QString::fromLatin1(row.input))), row.expected) << row.input;
}

TEST_F(StandardMibs, AccessAndTypeCodes)
{
    // The type code stands for the base type behind the declared syntax: ifDescr is a
    // DisplayString but counts as an octet string, and ifAdminStatus is an enumeration but counts
    // as a signed integer. Tables, rows, groups and notifications hold no value and get MibNull.
    // Tables and rows are declared not accessible, whereas a group or notification has no access
    // clause and gets MibAccessNotUsed.
    const CodeCase rows[] = {
        {"sysName", MibReadWrite, MibOctetString},
        {"ifAdminStatus", MibReadWrite, MibSignedInteger},
        {"ifDescr", MibReadOnly, MibOctetString},
        {"hrSWRunStatus", MibReadWrite, MibSignedInteger},
        {"ifInOctets", MibReadOnly, MibCounter},
        {"sysObjectID", MibReadOnly, MibObjectId},
        {"sysUpTime", MibReadOnly, MibTimeTicks},
        {"ifSpeed", MibReadOnly, MibGauge},
        {"ifHCInOctets", MibReadOnly, MibUnsigned64},
        {"ifMtu", MibReadOnly, MibSignedInteger},
        {"ifPhysAddress", MibReadOnly, MibOctetString},
        {"ifType", MibReadOnly, MibSignedInteger},
        {"ifStackStatus", MibReadCreate, MibSignedInteger},
        {"ifIndex", MibReadOnly, MibSignedInteger},
        {"hrStorageIndex", MibReadOnly, MibSignedInteger},
        {"ifTable", MibNotAccessible, MibNull},
        {"ifEntry", MibNotAccessible, MibNull},
        {"snmpTrapOID", MibNotificationOnly, MibObjectId},
        {"system", MibAccessNotUsed, MibNull},
        {"linkDown", MibAccessNotUsed, MibNull},
    };
    expectCodes(mib(), rows);
}

TEST_F(StandardMibs, NodeOfSysName)
{
    const MibNodeList& nodes = mib().nodes();
    // The index needs no check of its own, because item() throws MibError for the -1 of a missing
    // OID and the test then fails.
    const MibNode node = nodes.item(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.1.5")));
    EXPECT_EQ(s(node.name), "sysName");
    EXPECT_EQ(s(node.oid), "1.3.6.1.2.1.1.5");
    EXPECT_EQ(s(node.module), "SNMPv2-MIB");
    EXPECT_TRUE(node.description.contains(QStringLiteral("administratively-assigned name"))) << s(node.description);
}

TEST_F(StandardMibs, NodesInAscendingOidOrder)
{
    const MibNodeList& nodes = mib().nodes();
    // The lower bound keeps the loop below from passing on an empty or nearly empty list.
    ASSERT_GT(nodes.count(), 250);
    for (int i = 1; i <= nodes.count(); ++i) {
        const MibNode node = nodes.item(i);
        EXPECT_EQ(nodes.indexOf(node.oid), i);
        // The last node has no follower, and both item(i + 1) and next() would throw there.
        if (i < nodes.count()) {
            const MibNode following = nodes.item(i + 1);
            // The order is that of the arcs as numbers, not of the OID text, where 1.10 would come
            // before 1.2. A strict comparison also rules out two nodes with the same OID.
            EXPECT_LT(node.arcs, following.arcs) << s(node.oid);
            EXPECT_EQ(s(nodes.next(node.oid).oid), s(following.oid));
        }
    }
    // The browser's walk groups these three as one "sys" group.
    const int descr = nodes.indexOf(mib().oidOf(QStringLiteral("sysDescr")));
    // Without this stop a missing sysDescr (-1) would go on as item(0), whose exception would hide
    // the real reason.
    ASSERT_GE(descr, 1);
    EXPECT_EQ(s(nodes.item(descr + 1).name), "sysObjectID");
    EXPECT_EQ(s(nodes.item(descr + 2).name), "sysUpTime");
    EXPECT_EQ(s(nodes.next(nodes.item(descr + 1).oid).name), "sysUpTime");
}

TEST_F(StandardMibs, NodeListBoundaries)
{
    const MibNodeList& nodes = mib().nodes();
    // Valid positions run from 1 to count(), so 0 is as wrong as -1.
    EXPECT_THROW(nodes.item(0), MibError);
    EXPECT_THROW(nodes.item(nodes.count() + 1), MibError);
    EXPECT_THROW(nodes.item(-1), MibError);
    // The end of the list is reported by an exception, not by an empty node, so a walk by next()
    // has to expect MibError after the last node.
    EXPECT_THROW(nodes.next(nodes.item(nodes.count()).oid), MibError);
    EXPECT_THROW(nodes.next(QStringLiteral("not an oid")), MibError);
    // indexOf wants the OID of a node itself. nameOf turns this instance into sysName.0, but there
    // is no node with that OID.
    EXPECT_EQ(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.1.5.0")), -1);
    EXPECT_EQ(nodes.indexOf(QString()), -1);
    // An OID that is no node itself is followed by the next node in order.
    EXPECT_EQ(s(nodes.next(QStringLiteral("1.3.6.1.2.1.1.1.0")).name), "sysObjectID");
    // Zero sorts before the nodes loaded here, so it can start a walk over the whole list.
    EXPECT_EQ(s(nodes.next(QStringLiteral("0")).oid), s(nodes.item(1).oid));
}

TEST(MibComponent, SmiV1ModulesMapAlike)
{
    QTemporaryDir dir;
    ISnmpMib mib;
    // Only the one module is listed. It takes its basic types from RFC1155-SMI, so the load has to
    // find that import on its own.
    mib.load({standardMib(QStringLiteral("RFC1213-MIB"))});
    // The codes must match those of the SMIv2 modules for the same names. atNetAddress is declared
    // as NetworkAddress, a choice whose one alternative is IpAddress, and has to get the IpAddress
    // code.
    const CodeCase rows[] = {
        {"sysName", MibReadWrite, MibOctetString},
        {"sysUpTime", MibReadOnly, MibTimeTicks},
        {"ifInOctets", MibReadOnly, MibCounter},
        {"ifSpeed", MibReadOnly, MibGauge},
        {"ifAdminStatus", MibReadWrite, MibSignedInteger},
        {"ipAdEntAddr", MibReadOnly, MibIpAddress},
        {"ipRouteDest", MibReadWrite, MibIpAddress},
        {"atNetAddress", MibReadWrite, MibIpAddress},
        {"ipAddrTable", MibNotAccessible, MibNull},
        {"sysObjectID", MibReadOnly, MibObjectId},
    };
    expectCodes(mib, rows);
    // An index of type IpAddress takes four arcs, so the suffix behind ipAdEntAddr reads as the
    // address itself.
    EXPECT_EQ(s(mib.nameOf(QStringLiteral("1.3.6.1.2.1.4.20.1.1.10.0.0.1"))), "ipAdEntAddr.10.0.0.1");
}

TEST(MibComponent, ModulesOfOurOwnMapAlike)
{
    ISnmpMib mib;
    const QString data = QStringLiteral(VIREO_SOURCE_DIR "/tests/mib/data/");
    // An SMIv2 and an SMIv1 module share one list with the base modules of both versions, and both
    // must end up with the same set of codes.
    mib.load({standardMib(QStringLiteral("SNMPv2-SMI")), data + QStringLiteral("VIREO-TEST-MIB.mib"),
              standardMib(QStringLiteral("RFC1155-SMI")), data + QStringLiteral("VIREO-V1-MIB.mib")});
    const CodeCase rows[] = {
        {"vtName", MibReadWrite, MibOctetString},
        {"vtCount", MibReadOnly, MibCounter},
        {"vtIndex", MibNotAccessible, MibSignedInteger},
        {"vtAddress", MibReadCreate, MibIpAddress},
        {"vtLevel", MibReadOnly, MibGauge},
        {"vtStatus", MibReadCreate, MibSignedInteger},
        {"vtTable", MibNotAccessible, MibNull},
        {"vireoTest", MibAccessNotUsed, MibNull},
        {"v1Up", MibReadOnly, MibTimeTicks},
        {"v1Mode", MibReadWrite, MibSignedInteger},
        // libsmi reads SMIv1 write-only as read-write; the code follows it.
        {"v1Secret", MibReadWrite, MibOctetString},
        {"v1Alarm", MibAccessNotUsed, MibNull},
    };
    expectCodes(mib, rows);
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("VIREO-TEST-MIB::vtStatus"))), "1.3.6.1.4.1.99999.3.1.4");
    EXPECT_EQ(s(mib.nameOf(QStringLiteral("1.3.6.1.4.1.99998.1.0"))), "v1Up.0");
}

TEST(MibComponent, OneNodePerOidWhenModulesOverlap)
{
    ISnmpMib mib;
    // RFC1213-MIB has to come last. It defines many OIDs that SNMPv2-MIB and IF-MIB define too,
    // and the module checked below depends on which of them was loaded first.
    QStringList files = sixStandardMibs();
    files << standardMib(QStringLiteral("RFC1213-MIB"));
    mib.load(files);
    const MibNodeList& nodes = mib.nodes();
    // Strictly ascending arcs show that an OID defined by two modules appears as one node. The
    // loop stops one short of the end because it reads item(i + 1).
    for (int i = 1; i < nodes.count(); ++i)
        ASSERT_LT(nodes.item(i).arcs, nodes.item(i + 1).arcs) << s(nodes.item(i).oid);
    // The module loaded first names the node; the other's names still resolve.
    EXPECT_EQ(s(nodes.item(nodes.indexOf(QStringLiteral("1.3.6.1.2.1.1.5"))).module), "SNMPv2-MIB");
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("RFC1213-MIB::sysName"))), "1.3.6.1.2.1.1.5");
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("ipForwarding"))), "1.3.6.1.2.1.4.1");
}

// Each parser process parses a small module of its own before its first request; nothing of it
// may show in a load, not even when a listed module has the same name.
TEST(MibComponent, TheParsersWarmUpModuleNeverShows)
{
    ISnmpMib mib;
    mib.load(sixStandardMibs());
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("warmUpName"))), "");
    // The arcs below enterprises stay numeric, which shows that no loaded node covers 99999.
    EXPECT_EQ(s(mib.nameOf(QStringLiteral("1.3.6.1.4.1.99999.1.1"))), "enterprises.99999.1.1");

    QTemporaryDir dir;
    // The module written below imports enterprises, so SNMPv2-SMI has to lie in the same folder
    // for the import to be found.
    copyStandardMibs(dir.path(), {QStringLiteral("SNMPv2-SMI")});
    const QString file = dir.path() + QStringLiteral("/VIREO-WARM-UP-MIB.mib");
    writeFile(file, "VIREO-WARM-UP-MIB DEFINITIONS ::= BEGIN\n"
                    "IMPORTS enterprises FROM SNMPv2-SMI;\n"
                    "operatorsOwn OBJECT IDENTIFIER ::= { enterprises 4242 }\n"
                    "END\n");
    mib.load({file});
    // The listed file shares its module name with the parser's own module but has other contents.
    // A parser that took the name as already loaded would skip the file, and operatorsOwn would
    // not resolve.
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("VIREO-WARM-UP-MIB::operatorsOwn"))), "1.3.6.1.4.1.4242");
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("warmUpName"))), "");
}

TEST(MibComponent, ImportsAreFoundBesideTheListedFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/vendor");
    // The folder holds IF-MIB together with the modules it imports, directly or through others.
    // Only IF-MIB itself is listed below, so the rest must be picked up from its folder.
    copyStandardMibs(folder, {QStringLiteral("SNMPv2-SMI"), QStringLiteral("SNMPv2-TC"), QStringLiteral("SNMPv2-CONF"),
                              QStringLiteral("SNMPv2-MIB"), QStringLiteral("IANAifType-MIB"), QStringLiteral("IF-MIB")});
    ISnmpMib mib;
    mib.load({folder + QStringLiteral("/IF-MIB.mib")});
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("ifDescr"))), "1.3.6.1.2.1.2.2.1.2");
    // Imported modules count as loaded too.
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("sysName"))), "1.3.6.1.2.1.1.5");

    // The same module alone, its imports nowhere to be found: rejected with libsmi's reason.
    const QString lone = dir.path() + QStringLiteral("/lone");
    // This folder holds nothing but IF-MIB, so looking beside the file finds none of its imports.
    const QString loneFile = copyStandardMibs(lone, {QStringLiteral("IF-MIB")}).front();
    try {
        mib.load({loneFile});
        FAIL() << "module without its imports was accepted";
    } catch (const MibError& e) {
        EXPECT_TRUE(e.text().contains(loneFile)) << e.what();
        EXPECT_TRUE(e.text().contains(QStringLiteral("SNMPv2-SMI"))) << e.what();
    }
    // A failed load must leave the result of the one before in place, so the old nodes may be
    // given up only once the new list has been read.
    EXPECT_EQ(s(mib.oidOf(QStringLiteral("ifDescr"))), "1.3.6.1.2.1.2.2.1.2") << "earlier load must stay";
}

// A malformed module on which libsmi itself crashes (found by fuzzing).
const char libsmiCrash[] =
    "CRASH-MIB DEFINITIONS ::= BEGIN\n"
    "\n"
    "IMPORTS\n"
    "    MODULE-IDENTITY, OBJECTnter32, snmpModules, mib-2\n"
    "        FROM SNMPv2-SMI\n"
    "    DisplayString, TestAndIncr, TimeStamp\n"
    "     FROM SNMPv2-TC\n"
    "  enterpris  FROM SNMPv2-CONF;\n"
    "\n"
    "snmpMIB MODULE-IDENTITY\n"
    "    LAST-UPDATED \"200210160000Z\"\n"
    "    R\n"
    "    MAMacAddreSTATUS     c }\n"
    "\n"
    "sysORID OBJECT-TYPE\n"
    "    SYNTAX     OER\n"
    "    MAX-ACCESS read-only\n"
    "    STATUS     current\n"
    "    DESCRIPTION\n"
    "            \"An authoritative identifiRowStatus or value of any instance of sysORID.\"\n"
    "    ::= { systTime    TimeStamp\n"
    "}\n"
    "\n"
    "sysORIT-TYPE\n"
    "    SYNTAX   t";

TEST(MibComponent, RejectsFilesThatAreNoModule)
{
    QTemporaryDir dir;
    const QString d = dir.path() + QLatin1Char('/');
    QByteArray binary;
    // 7919 is odd, so the low byte of i * 7919 runs through all 256 values before it repeats: 0,
    // 239, 222 and so on. The file thus holds NUL bytes and bytes above 127, and is the same in
    // each run.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xFF));
    // Renamed: a second file of an already loaded module is not parsed at all.
    QByteArray ifMib = readFile(standardMib(QStringLiteral("IF-MIB")));
    ifMib.replace("IF-MIB DEFINITIONS", "OTHER-IF-MIB DEFINITIONS");
    // Derived from the renamed text, so that the parser reaches the damaged line instead of
    // passing over a module it already has.
    QByteArray broken = ifMib;
    broken.replace("ifDescr OBJECT-TYPE", "ifDescr OBJECT-TYP");
    // The eight-byte mark of a saved file and four more bytes, then nothing. The mark must be
    // enough to have it read as a saved file, as the reason expected below shows.
    QByteArray header("VIREOMIB");
    header.append(QByteArray(4, '\x01'));
    // The content is a QByteArray because the binary row holds NUL bytes, which a plain C string
    // would cut short. The order of the rows matters: each crash is followed by plain junk, which
    // has to get its normal reason from a parser started after the crash.
    const struct {
        const char* file;
        QByteArray content;
        const char* reason;
    } rows[] = {
        {"garbage.mib", "hello, this is no MIB module\n", "unable to determine SMI version"},
        {"empty.mib", "", "unable to determine SMI version"},
        {"binary.mib", binary, ""},
        {"truncated.mib", ifMib.left(ifMib.size() / 3), ""},
        {"broken.mib", broken, "syntax error"},
        {"header-only.bin", header, "serialized MIB file"},
        // The first parser is the component's own child, later ones come from its spawner.
        {"libsmi-crash.mib", libsmiCrash, "MIB parser failed on this file (signal"},
        {"after-crash.mib", "junk", "unable to determine SMI version"},
        {"libsmi-crash-again.mib", libsmiCrash, "MIB parser failed on this file (signal"},
        {"after-second-crash.mib", "junk", "unable to determine SMI version"},
    };
    ISnmpMib mib;
    mib.load(sixStandardMibs());
    // The yardstick for the loop below: the count must be the same after each rejected list.
    const int count = mib.nodes().count();
    for (const auto& row : rows) {
        const QString path = d + QString::fromLatin1(row.file);
        writeFile(path, row.content);
        // The bad file stands behind six good ones, so a single bad entry must make load throw for
        // the whole list.
        QStringList files = sixStandardMibs();
        files << path;
        try {
            mib.load(files);
            // ADD_FAILURE goes on with the next row, where FAIL would end the test.
            ADD_FAILURE() << row.file << " was accepted";
        } catch (const MibError& e) {
            EXPECT_TRUE(e.text().contains(path)) << row.file << ": " << e.what();
            EXPECT_TRUE(e.text().contains(QString::fromLatin1(row.reason))) << row.file << ": " << e.what();
        }
        EXPECT_EQ(mib.nodes().count(), count) << row.file;
        EXPECT_EQ(s(mib.nameOf(QStringLiteral("1.3.6.1.2.1.1.5"))), "sysName") << row.file;
    }
    // One path is absent and the other is a folder, so neither can be read as a module.
    for (const QString& path : {d + QStringLiteral("missing.mib"), dir.path()}) {
        try {
            mib.load({path});
            ADD_FAILURE() << s(path) << " was accepted";
        } catch (const MibError& e) {
            EXPECT_TRUE(e.text().contains(path)) << e.what();
        }
    }
}

TEST(MibComponent, ClearAndCloseDropEverything)
{
    TAgent agent;
    agent.Mib().load(sixStandardMibs());
    ASSERT_GT(agent.Mib().nodes().count(), 0);
    // The component still answers after clear(): look-ups find nothing, positions are out of
    // range, and a later load fills it again.
    agent.Mib().clear();
    EXPECT_EQ(agent.Mib().nodes().count(), 0);
    EXPECT_EQ(s(agent.Mib().nameOf(QStringLiteral("1.3.6.1.2.1.1.5"))), "");
    EXPECT_EQ(s(agent.Mib().oidOf(QStringLiteral("sysName"))), "");
    EXPECT_THROW(agent.Mib().nodes().item(1), MibError);
    EXPECT_THROW(agent.Mib().nodes().next(QStringLiteral("0")), MibError);

    // Loaded again first, or the count of 0 after close() would prove nothing.
    agent.Mib().load(sixStandardMibs());
    agent.close();
    EXPECT_EQ(agent.Mib().nodes().count(), 0);
    // An empty list loads nothing, and that is no error.
    agent.Mib().load({});
    EXPECT_EQ(agent.Mib().nodes().count(), 0);
}

// Compares two components node by node and field by field. A new field of MibNode that is saved
// has to be added here, or its loss on the way through the file would go unnoticed by this helper.
void expectSameNodes(const ISnmpMib& a, const ISnmpMib& b)
{
    // The counts, the OIDs and the number of enums are asserted, not just expected, because the
    // steps after them read both sides at the same position. A failed assertion ends this helper
    // but not the calling test.
    ASSERT_EQ(a.nodes().count(), b.nodes().count());
    for (int i = 1; i <= a.nodes().count(); ++i) {
        const MibNode x = a.nodes().item(i), y = b.nodes().item(i);
        ASSERT_EQ(s(x.oid), s(y.oid));
        EXPECT_EQ(s(x.name), s(y.name));
        EXPECT_EQ(s(x.module), s(y.module));
        EXPECT_EQ(s(x.description), s(y.description));
        EXPECT_EQ(x.access, y.access);
        EXPECT_EQ(x.type, y.type);
        EXPECT_EQ(x.kind, y.kind);
        EXPECT_EQ(x.status, y.status);
        EXPECT_EQ(x.base, y.base);
        EXPECT_EQ(s(x.syntax), s(y.syntax));
        EXPECT_EQ(s(x.units), s(y.units));
        EXPECT_EQ(s(x.hint), s(y.hint));
        EXPECT_EQ(x.index, y.index);
        EXPECT_EQ(x.impliedIndex, y.impliedIndex);
        EXPECT_EQ(s(x.augments), s(y.augments));
        EXPECT_EQ(x.fixedSize, y.fixedSize);
        ASSERT_EQ(x.enums.size(), y.enums.size());
        for (size_t k = 0; k < x.enums.size(); ++k) {
            EXPECT_EQ(x.enums[k].value, y.enums[k].value);
            EXPECT_EQ(s(x.enums[k].name), s(y.enums[k].name));
        }
    }
}

TEST(MibComponent, SerialisedFormGivesTheSameNodes)
{
    QTemporaryDir dir;
    ISnmpMib modules;
    modules.load(sixStandardMibs());
    // Any file name will do: the form is recognised by its content.
    const QString bin = dir.path() + QStringLiteral("/standard.bin");
    const QString other = dir.path() + QStringLiteral("/standardbin");
    modules.save(bin);
    modules.save(other);

    ISnmpMib fromBin;
    fromBin.load({bin});
    expectSameNodes(modules, fromBin);
    // The module prefix still resolves, so the module of a definition travels with the saved file.
    EXPECT_EQ(s(fromBin.oidOf(QStringLiteral("IF-MIB::ifDescr.3"))), "1.3.6.1.2.1.2.2.1.2.3");
    EXPECT_EQ(s(fromBin.nameOf(QStringLiteral("1.3.6.1.2.1.25.2.3.1.5"))), "hrStorageSize");

    ISnmpMib fromOther;
    fromOther.load({other});
    expectSameNodes(modules, fromOther);

    // Saving what a .bin gave writes the same file again.
    const QString again = dir.path() + QStringLiteral("/again.bin");
    fromBin.save(again);
    EXPECT_EQ(readFile(again), readFile(bin));

    // Serialised and text modules mix in one list.
    ISnmpMib mixed;
    // One name from either source, ipForwarding from the text module and hrStorageSize from the
    // saved file, shows that both arrived.
    mixed.load({bin, standardMib(QStringLiteral("RFC1213-MIB"))});
    EXPECT_EQ(s(mixed.oidOf(QStringLiteral("ipForwarding"))), "1.3.6.1.2.1.4.1");
    EXPECT_EQ(s(mixed.oidOf(QStringLiteral("hrStorageSize"))), "1.3.6.1.2.1.25.2.3.1.5");
}

// Builds a definition without a parser. Fields that are not set here keep the defaults of MibNode.
MibNode definition(const char* module, const char* name, std::vector<uint32_t> arcs)
{
    MibNode node;
    node.module = QString::fromLatin1(module);
    node.name = QString::fromLatin1(name);
    node.arcs = std::move(arcs);
    // Taken from node.arcs, since the parameter has been moved from by now. Deriving the text
    // keeps the two forms of the OID in step.
    node.oid = oidText(node.arcs);
    return node;
}

// Where definitions meet (one name in two modules, two names for one OID) the first loaded counts.
TEST(MibComponent, NodeListWhereDefinitionsMeet)
{
    // Five definitions with four distinct OIDs, given out of order. A-MIB::shared and B-MIB::other
    // both have the OID ending in 7, and the name shared stands for three OIDs, depending on the
    // module.
    const MibNodeList nodes({
        definition("A-MIB", "shared", {1, 3, 6, 1, 4, 1, 7}),
        definition("B-MIB", "shared", {1, 3, 6, 1, 4, 1, 8}),
        definition("B-MIB", "other", {1, 3, 6, 1, 4, 1, 7}),
        definition("A-MIB", "top", {1, 3}),
        definition("C-MIB", "shared", {1, 3, 6, 1, 4, 1, 9}),
    });
    // B-MIB::other resolves although the node at that OID is called shared, so names have to be
    // looked up among the definitions, not among the merged nodes. A bare shared takes the first
    // definition, that of A-MIB.
    const TextCase oids[] = {
        {"shared", "1.3.6.1.4.1.7"},
        {"A-MIB::shared", "1.3.6.1.4.1.7"},
        {"B-MIB::shared", "1.3.6.1.4.1.8"},
        {"C-MIB::shared.5.6", "1.3.6.1.4.1.9.5.6"},
        {"B-MIB::other", "1.3.6.1.4.1.7"},
        {"D-MIB::shared", ""},
        {"A-MIB::other", ""},
        {"::shared", ""},
        {"shared.x", ""},
    };
    for (const TextCase& row : oids)
        EXPECT_EQ(s(nodes.oidOf(QString::fromLatin1(row.input))), row.expected) << row.input;

    // The two definitions ending in 7 merge into one node, which leaves four. Sorted by arcs, top
    // (1.3) comes first although it was given fourth, then the OIDs ending in 7, 8 and 9.
    // definitions() still holds the five.
    ASSERT_EQ(nodes.count(), 4);
    const char* const order[] = {"top", "shared", "shared", "shared"};
    for (int i = 1; i <= nodes.count(); ++i)
        EXPECT_EQ(s(nodes.item(i).name), order[i - 1]) << i;
    EXPECT_EQ(s(nodes.item(2).module), "A-MIB");
    EXPECT_EQ(s(nodes.item(3).module), "B-MIB");
    EXPECT_EQ(nodes.definitions().size(), 5u);

    // OID text of any length, and arcs up to 2^32-1.
    QString deep = QStringLiteral("1.3.6.1.4.1.7");
    for (int i = 0; i < 200; ++i)
        deep += QStringLiteral(".4294967295");
    // The OID of the node, 1.3.6.1.4.1.7, is 13 characters long, so mid(13) is the suffix from its
    // first dot on.
    EXPECT_EQ(s(nodes.nameOf(deep)), s(QStringLiteral("shared") + deep.mid(13)));
    EXPECT_EQ(s(nodes.nameOf(QStringLiteral(".1.3.99"))), "top.99");
}

TEST(MibComponent, DamagedSerialisedFormIsRejected)
{
    // The oid fields are left unset. The saved form holds the arcs, and the reader builds the text
    // from them, as the check of out[1].oid shows.
    std::vector<MibNode> definitions(2);
    definitions[0].name = QStringLiteral("alpha");
    definitions[0].module = QStringLiteral("M");
    definitions[0].arcs = {1, 3, 6};
    definitions[0].access = MibReadOnly;
    definitions[0].type = MibCounter;
    definitions[0].description = QStringLiteral("first");
    // Copied after the shared fields are set, so the second record has the same module, codes and
    // description. Its last arc is the largest 32-bit value, which a reader using signed numbers
    // would spoil.
    definitions[1] = definitions[0];
    definitions[1].name = QStringLiteral("beta");
    definitions[1].arcs = {1, 3, 6, 4294967295u};
    const QByteArray good = MibBinary::serialise(definitions);

    std::vector<MibNode> out;
    MibBinary::deserialise(good, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(s(out[1].oid), "1.3.6.4294967295");

    // Every truncation, and a trailing byte, must be refused without reading past the end.
    for (int size = 0; size < good.size(); ++size) {
        // Emptied first, so that the check after the exception shows a failed read adding no
        // nodes, not even a complete record that stands before the cut.
        out.clear();
        EXPECT_THROW(MibBinary::deserialise(good.left(size), out), MibError) << size;
        EXPECT_TRUE(out.empty());
    }
    EXPECT_THROW(MibBinary::deserialise(good + 'x', out), MibError);

    // Overwrites bytes in a copy of good without changing its length, so the rest stays at its
    // offset. The callers give the number of bytes because some patches contain NUL bytes.
    auto patched = [&](int offset, QByteArray bytes) {
        QByteArray data = good;
        data.replace(offset, bytes.size(), bytes);
        return data;
    };
    // The mark takes 8 bytes, the version 4 and the record count 4, so the first record starts at
    // 16. Numbers are 32 bits wide with the low byte first.
    const int firstRecord = 16;
    // A length and M take 5 bytes, a length and alpha take 9, which puts the arc count at 30. The
    // three arcs behind it end at 46, where the access byte stands, with the type byte at 47.
    const int arcCount = firstRecord + 4 + 1 + 4 + 5;  // after module "M" and name "alpha"
    // 0x81 is 129, one more than the 128 arcs allowed in an OID. The version patch uses 3, because
    // version 1 is still read.
    const QByteArray damaged[] = {
        patched(8, QByteArray("\x03\0\0\0", 4)),                  // unknown version
        patched(12, QByteArray("\xff\xff\xff\x7f", 4)),           // count far beyond the data
        patched(firstRecord, QByteArray("\xff\xff\xff\xff", 4)),  // text longer than the data
        patched(arcCount, QByteArray("\0\0\0\0", 4)),             // no arcs
        patched(arcCount, QByteArray("\x81\0\0\0", 4)),           // more arcs than an OID may have
        patched(arcCount + 4 + 12, QByteArray("\x07", 1)),        // access code out of range
        patched(arcCount + 4 + 13, QByteArray("\x0c", 1)),        // type code out of range
        patched(firstRecord + 4 + 1 + 4 + 2, QByteArray(".", 1)),  // a name that is no descriptor ("al.ha")
        patched(firstRecord + 4, QByteArray("3", 1)),               // a module name that is no descriptor
    };
    // The details after the first description ("first"): kind, status, base, IMPLIED, fixed size,
    // then the texts and the counts of index names and named numbers.
    const int details = arcCount + 4 + 12 + 2 + 4 + 5;
    // With arcCount at 30, details is 57. Four one-byte codes and the 4-byte fixed size make 8,
    // and the four unset texts take a 4-byte length each, which puts the two counts at 81 and 85.
    // A new field in the saved form moves these offsets.
    const int counts = details + 8 + 4 * 4;
    // The part of the record before the details stays intact, so the reader has to refuse these at
    // the details.
    const QByteArray damagedDetails[] = {
        patched(details, QByteArray("\x0a", 1)),                 // kind out of range
        patched(details + 1, QByteArray("\x06", 1)),             // status out of range
        patched(details + 2, QByteArray("\x0a", 1)),             // base out of range
        patched(details + 3, QByteArray("\x02", 1)),             // IMPLIED neither 0 nor 1
        patched(counts, QByteArray("\xff\xff\xff\x0f", 4)),      // index names beyond the data
        patched(counts + 4, QByteArray("\xff\xff\xff\x0f", 4)),  // named numbers beyond the data
    };
    for (const QByteArray& data : damaged) {
        out.clear();
        EXPECT_THROW(MibBinary::deserialise(data, out), MibError);
    }
    // The hex dump tells which patch was accepted, since the rows carry no names.
    for (const QByteArray& data : damagedDetails) {
        out.clear();
        EXPECT_THROW(MibBinary::deserialise(data, out), MibError) << data.toHex().toStdString();
    }
}

// Files written before the details existed (version 1) still load, without them.
TEST(MibComponent, Version1FilesStillLoad)
{
    QByteArray data("VIREOMIB");
    // Numbers go in low byte first, so 99 is written as the bytes 99, 0, 0, 0.
    auto u32 = [&data](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data.append(char((v >> (8 * i)) & 0xFF));
    };
    // A text is its length in bytes and then the bytes, with no terminator.
    auto text = [&](const QByteArray& t) {
        u32(uint32_t(t.size()));
        data.append(t);
    };
    // First the version, then the number of records.
    u32(1);
    u32(1);
    text("OLD-MIB");
    text("oldName");
    u32(3);
    for (uint32_t arc : {1u, 3u, 99u})
        u32(arc);
    data.append(char(MibReadWrite));
    data.append(char(MibOctetString));
    // A version 1 record ends with its description. A reader that expected the details here would
    // run past the end of the data, so the version number has to decide.
    text("kept from version 1");
    std::vector<MibNode> out;
    MibBinary::deserialise(data, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(s(out[0].name), "oldName");
    EXPECT_EQ(s(out[0].oid), "1.3.99");
    EXPECT_EQ(out[0].access, MibReadWrite);
    EXPECT_EQ(s(out[0].description), "kept from version 1");
    // Details that the file does not hold must show as unknown or empty.
    EXPECT_EQ(out[0].kind, MibKindUnknown);
    EXPECT_TRUE(out[0].syntax.isEmpty());
    EXPECT_TRUE(out[0].enums.empty());
}

}  // namespace
