/*
 * Checks the conversions that turn raw SNMP codes, octets and OIDs into display text, and typed
 * text back into values to send. The cases are mostly tables of input and expected result, run
 * through one loop per table, so a new case is usually one more row. The tests are plain functions
 * with no fixture and no shared state: they start no agent, open no form and can run in any order.
 * Expected texts are compared exactly, so a change of wording in a conversion has to be repeated
 * here.
 */
#include "core/IntConvert.h"
#include "manage/MibCodes.h"
#include "manage/TableWalks.h"
#include "manage/TmanageForm.h"
#include "support/qt/ScriptedPrompts.h"

#include <QLocale>
#include <gtest/gtest.h>

// A size text as the station shows it, with the regional decimal separator.
static QString gb(const char* whole, const char* decimals)
{
    // The separator is read from the system locale at run time, so gb("0", "500") is "0.500GB" on
    // one machine and "0,500GB" on another. A fixed dot would make the size checks depend on where
    // they run.
    return QString::fromLatin1(whole) + QLocale::system().decimalPoint() + QString::fromLatin1(decimals) + QStringLiteral("GB");
}

TEST(ManageRenderings, NamedCodes)
{
    struct Row {
        // The name functions share the signature QString(int), which lets one table and one loop
        // drive them all.
        QString (*name)(int);
        int code;
        const char* text;
    };
    // Besides known codes, the rows probe the edges: zero, a negative code, one past the last
    // known interface type (140 is named, 141 is not) and gaps inside a range, such as interface
    // status 4 next to 5. All of these must give "unknown" and not an empty text.
    const Row rows[] = {
        {interfaceTypeName, 6, "ethernetCsmacd"}, {interfaceTypeName, 0, "unknown"},
        {interfaceTypeName, 141, "unknown"},      {interfaceTypeName, 200, "unknown"},
        {interfaceTypeName, -3, "unknown"},       {interfaceTypeName, 123, "trasnpHdlc"},
        {interfaceTypeName, 1, "other"},          {interfaceTypeName, 24, "softwareLoopback"},
        {interfaceTypeName, 55, "80212"},         {interfaceTypeName, 129, "Upstream"},
        {interfaceTypeName, 135, "I2vlan"},       {interfaceTypeName, 137, "I3ipxvlan"},
        {interfaceTypeName, 140, "dtm"},          {interfaceStatusName, 1, "up"},
        {interfaceStatusName, 5, "dormant"},      {interfaceStatusName, 4, "unknown"},
        {interfaceStatusName, 7, "unknown"},      {routeTypeName, 3, "direct"},
        {routeTypeName, 2, "invalid"},            {routeTypeName, 0, "unknown"},
        {routeTypeName, 5, "unknown"},            {routeProtoName, 13, "ospf"},
        {routeProtoName, 9, "is-is"},             {routeProtoName, 8, "rip"},
        {routeProtoName, 14, "bgp"},              {routeProtoName, 15, "unknown"},
        {runTypeName, 1, "unknown"},              {runTypeName, 9, "unknown"},
        {runTypeName, 4, "application"},          {runStatusName, 3, "notRunnable"},
        {runStatusName, 0, "unknown"},            {runStatusName, 1, "running"},
    };
    // Code 1 occurs under four of the functions, so the code in the failure message doesn't
    // identify a row by itself; read it together with the expected text.
    for (const Row& row : rows)
        EXPECT_EQ(row.name(row.code), QString::fromLatin1(row.text)) << row.code;
}

TEST(ManageRenderings, MacAddressAndStorage)
{
    // Six bytes, colons between them only; other lengths alike.
    EXPECT_EQ(macAddressText(std::string("\x00\x0c\x29\x1a\x2b\x3c", 6)), QStringLiteral("00:0C:29:1A:2B:3C"));
    // Bytes such as 0xFE and 0xD7 are negative where char is signed. Each must still print as
    // exactly two digits, not as a sign-extended number.
    EXPECT_EQ(macAddressText(std::string("\x6a\xfe\xd7\x74\xe2\x1c", 6)), QStringLiteral("6A:FE:D7:74:E2:1C"));
    EXPECT_EQ(macAddressText(std::string("\xff", 1)), QStringLiteral("FF"));
    EXPECT_EQ(macAddressText(std::string()), QString());

    // The OID must match as a whole. The one ending in .1.10 begins with the text of "Other"
    // (.1.1), and the one ending in .4.0 extends "FixedDisk", yet both are unknown.
    const struct {
        const char* value;
        const char* name;
    } types[] = {{"1.3.6.1.2.1.25.2.1.1", "Other"},   {"1.3.6.1.2.1.25.2.1.2", "Ram"},
                 {"1.3.6.1.2.1.25.2.1.4", "FixedDisk"}, {"1.3.6.1.2.1.25.2.1.8", "RamDisk"},
                 {"1.3.6.1.2.1.25.2.1.9", "unknown"},   {"1.3.6.1.2.1.25.2.1.10", "unknown"},
                 {"1.3.6.1.2.1.25.2.1.4.0", "unknown"}, {"", "unknown"}};
    for (const auto& t : types) {
        // Starts empty on each pass, so the "unknown" rows pass only if getStorageType writes its
        // output for unmatched input too.
        QString name;
        getStorageType(QString::fromLatin1(t.value), name);
        EXPECT_EQ(name, QString::fromLatin1(t.name)) << t.value;
    }

    // The size is the count times the unit, divided by 2^30: 2097152 * 4096 = 2^33 bytes, which is
    // 8 GB.
    EXPECT_EQ(gigabytesText(2097152, 4096), gb("8", "000"));
    EXPECT_EQ(gigabytesText(1048576, 4096), gb("4", "000"));
    EXPECT_EQ(gigabytesText(536870912, 1), gb("0", "500"));
    // 1000 bytes is about 0.0000009 GB, so three decimals round it to zero.
    EXPECT_EQ(gigabytesText(1000, 1), gb("0", "000"));
    EXPECT_EQ(gigabytesText(0, 4096), gb("0", "000"));
    // No group separators, whatever the regional settings say.
    EXPECT_EQ(gigabytesText(qint64(2000) * 1073741824, 1), gb("2000", "000"));
}

TEST(ManageRenderings, OidOrder)
{
    // An OID that extends another follows it, so the first row of a column comes after the
    // column's own OID.
    EXPECT_TRUE(oidFollows("1.3.6.1.2.1.4.20.1.1.10.0.0.1", "1.3.6.1.2.1.4.20.1.1"));
    EXPECT_TRUE(oidFollows("1.3.6.1.2.1.4.20.1.1.10", "1.3.6.1.2.1.4.20.1.1.9"));
    EXPECT_FALSE(oidFollows("1.3.6.1.2.1.4.20.1.1.9", "1.3.6.1.2.1.4.20.1.1.10")); // numeric, not text order
    // The order is strict: an OID doesn't follow itself. A walk that relies on this can tell an
    // answer that makes no progress.
    EXPECT_FALSE(oidFollows("1.3.6.1.2.1.4.20.1.1.5", "1.3.6.1.2.1.4.20.1.1.5"));
    EXPECT_FALSE(oidFollows("", "1.3.6.1.2.1.4.20.1.1"));
}

TEST(CellEditor, IndexSuffixPerTab)
{
    // Interfaces, disks and tasks have a one-number row index, while the address and routing
    // tables are indexed by an IP address, hence four numbers. Routing columns 1 and 13 must give
    // the same suffix, so the cut can't be made at a fixed character position. An OID with no
    // index after its column gives an empty suffix.
    const struct {
        const char* tab;
        const char* oid;
        const char* suffix;
    } rows[] = {
        {"Interfaces", "1.3.6.1.2.1.2.2.1.2.3", ".3"},
        {"Disk Drives", "1.3.6.1.2.1.25.2.3.1.5.31", ".31"},
        {"Task List", "1.3.6.1.2.1.25.4.2.1.2.1234", ".1234"},
        {"Interfaces", "nodots", ""},
        {"Address Table", "1.3.6.1.2.1.4.20.1.3.192.168.1.10", ".192.168.1.10"},
        {"Routing Table", "1.3.6.1.2.1.4.21.1.11.10.0.0.0", ".10.0.0.0"},
        {"Routing Table", "1.3.6.1.2.1.4.21.1.13.10.0.0.0", ".10.0.0.0"},
        {"Routing Table", "1.3.6.1.2.1.4.21.1.1.10.0.0.0", ".10.0.0.0"},
        {"Routing Table", "1.3.6.1.2.1.4.21.1.9.10.0.0.0", ".10.0.0.0"},
        {"Address Table", "1.3.6.1.2.1.4.20.1.1", ""},
        {"Address Table", "", ""},
    };
    for (const auto& row : rows) {
        // A leftover value makes the rows that expect an empty suffix meaningful: findLastChars
        // has to clear the output, not just leave it alone.
        QString suffix = QStringLiteral("stale");
        findLastChars(QString::fromLatin1(row.tab), QString::fromLatin1(row.oid), suffix);
        EXPECT_EQ(suffix, QString::fromLatin1(row.suffix)) << row.tab << " " << row.oid;
    }
}

TEST(CellEditor, AccessAndTypeTables)
{
    const struct {
        int code;
        const char* text;
        // These flags tell whether the object may be read and set. They don't simply follow from
        // the text: "read/create" allows get but not set.
        bool get, set;
    } access[] = {{0, "not accessible", false, false}, {1, "read only", true, false},
                  {2, "write only", false, true},      {3, "read/write", true, true},
                  {4, "read/create", true, false},     {5, "notification only", false, false},
                  {6, "access not used", false, false}, {7, "unknown", false, false},
                  {-1, "unknown", false, false}};
    for (const auto& a : access) {
        const AccessView v = accessView(a.code);
        EXPECT_EQ(v.text, QString::fromLatin1(a.text));
        EXPECT_EQ(v.get, a.get) << a.code;
        EXPECT_EQ(v.set, a.set) << a.code;
    }
    const struct {
        int code;
        const char* text;
        // The BER tag that setValueFor takes as its first argument. Several codes share a tag: 6
        // and 10 both give 0x42, and null, NSAP address and unknown codes fall back to 0x04, the
        // octet string.
        int valueType;
    } types[] = {{0, "null", 0x04},          {1, "signed integer", 0x02},          {2, "octet string", 0x04},
                 {3, "Object ID", 0x06},     {4, "IP address", 0x40},              {5, "counter (unsigned int)", 0x41},
                 {6, "guage (unsigned int)", 0x42}, {7, "time ticks", 0x43},       {8, "opaque (string)", 0x44},
                 {9, "NSAP address", 0x04},  {10, "unsigned 32bit integer", 0x42}, {11, "unsigned 64bit integer", 0x46},
                 {12, "unknown", 0x04}};
    for (const auto& t : types) {
        const TypeView v = typeView(t.code);
        EXPECT_EQ(v.text, QString::fromLatin1(t.text));
        EXPECT_EQ(v.valueType, t.valueType) << t.code;
    }
}

// A typed value is checked against the BER type of the object's syntax before anything is sent: what
// fits goes out as the codec encodes it, anything else gets a clear error.
TEST(CellEditor, SetValuesFitTheirType)
{
    // Counter32, Gauge32 and TimeTicks are all unsigned 32-bit values, so their error messages
    // quote the same range.
    const QString range32 = QStringLiteral("0 to 4294967295");
    const struct {
        std::uint8_t tag;
        QString text;
        // Makes an OCTET STRING's text be read as hexadecimal. Opaque is read that way even with
        // false.
        bool hex;
        // 0 is SNMPv1 and 1 is SNMPv2c. The same tag 0x46 is accepted with 1 and refused with 0,
        // since SNMPv1 has no Counter64.
        int version;
        // Numbers stay as text with outer blanks removed (" 42 " becomes "42"), but an OCTET
        // STRING keeps its trailing blank, as that is part of the data. It may also hold zero
        // bytes, so the hexadecimal row gives its length explicitly.
        std::string value; // what goes to the codec, when it fits
        QString error;     // else the error
    } rows[] = {
        {0x02, "-1", false, 0, "-1", {}},
        {0x02, " 42 ", false, 0, "42", {}},
        {0x02, "-2147483648", false, 0, "-2147483648", {}},
        {0x02, "2147483648", false, 0, {}, "'2147483648' is not a valid INTEGER value (-2147483648 to 2147483647)"},
        {0x02, "abc", false, 0, {}, "'abc' is not a valid INTEGER value (-2147483648 to 2147483647)"},
        {0x02, "", false, 0, {}, "'' is not a valid INTEGER value (-2147483648 to 2147483647)"},
        {0x41, "12", false, 0, "12", {}},
        {0x41, "-1", false, 0, {}, "'-1' is not a valid Counter32 value (" + range32 + ")"},
        {0x42, "4294967295", false, 0, "4294967295", {}},
        {0x42, "4294967296", false, 0, {}, "'4294967296' is not a valid Gauge32 value (" + range32 + ")"},
        {0x43, "0", false, 0, "0", {}},
        {0x43, "1e3", false, 0, {}, "'1e3' is not a valid TimeTicks value (" + range32 + ")"},
        {0x46, "18446744073709551615", false, 1, "18446744073709551615", {}},
        {0x46, "18446744073709551616", false, 1, {},
         "'18446744073709551616' is not a valid Counter64 value (0 to 18446744073709551615)"},
        {0x46, "5", false, 0, {}, "A Counter64 value can be set only in SNMPv2c"},
        {0x40, "10.0.0.1", false, 0, "10.0.0.1", {}},
        {0x40, "10.0.0.256", false, 0, {}, "'10.0.0.256' is not a valid IpAddress value (four numbers 0 to 255, such as 10.0.0.1)"},
        {0x40, "10.0.0", false, 0, {}, "'10.0.0' is not a valid IpAddress value (four numbers 0 to 255, such as 10.0.0.1)"},
        {0x06, "1.3.6.1.4.1", false, 0, "1.3.6.1.4.1", {}},
        {0x06, "2.999.1", false, 0, "2.999.1", {}},
        {0x06, "1.40", false, 0, {}, "'1.40' is not a valid OBJECT IDENTIFIER value (dotted numbers such as 1.3.6.1.4.1)"},
        {0x06, "3.1", false, 0, {}, "'3.1' is not a valid OBJECT IDENTIFIER value (dotted numbers such as 1.3.6.1.4.1)"},
        {0x06, "1..3", false, 0, {}, "'1..3' is not a valid OBJECT IDENTIFIER value (dotted numbers such as 1.3.6.1.4.1)"},
        {0x44, "9f 78 04", false, 0, "9F 78 04", {}},
        {0x44, "xyz", false, 0, {}, "'xyz' is not a valid Opaque value (hexadecimal bytes such as 9F 78 04)"},
        // An OCTET STRING is the text's UTF-8 bytes, or, shown in hexadecimal, the bytes it names.
        {0x04, QStringLiteral("caf\u00E9 "), false, 0, "caf\xC3\xA9 ", {}},
        {0x04, "00 FF 80", true, 0, std::string("\0\xFF\x80", 3), {}},
        {0x04, "zz", true, 0, {},
         "'zz' is not a valid hexadecimal OCTET STRING value (bytes such as 00 0C 29 FF)"},
    };
    for (const auto& r : rows) {
        // Both fields are checked for each row, so a refused text must leave the value empty and
        // an accepted one must leave the error empty.
        const SetValue v = setValueFor(r.tag, r.text, r.hex, r.version);
        EXPECT_EQ(v.error, r.error) << r.text.toStdString();
        EXPECT_EQ(v.value, r.value) << r.text.toStdString();
    }
}

TEST(MibBrowser, PrefixSize)
{
    // The size counts the leading characters two names share: "sysDescr" and "sysObjectID" part
    // after "sys", giving 3. Identical lowercase names count in full, but a name that starts with
    // a capital gives 0 even against itself, and so does an empty name on either side.
    const struct {
        const char* a;
        const char* b;
        int size;
    } rows[] = {{"sysDescr", "sysObjectID", 3}, {"ifIndex", "ifDescr", 2}, {"snmpInPkts", "snmpOutPkts", 4},
                {"", "sysDescr", 0},             {"sysDescr", "", 0},       {"abc", "abc", 3},
                {"Abc", "Abc", 0},               {"ifNumber", "sysUpTime", 0}, {"atTable", "atEntry", 2}};
    for (const auto& r : rows)
        EXPECT_EQ(prefixSize(QString::fromLatin1(r.a), QString::fromLatin1(r.b)), r.size) << r.a << " " << r.b;
}
