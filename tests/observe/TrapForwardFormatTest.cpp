/*
 * Pins down the text side of trap forwarding without any network: the syslog message built from a
 * trap, its severity, the octet-counted frame and the parsing of collector addresses. Small
 * builder functions produce traps that each stress a different part of the format, and a table
 * pairs them with an origin, an optional MIB name list and the exact expected bytes. The remaining
 * tests are tables of inputs and results too, so a new case is mostly a new row. The cases share
 * no mutable state and can run in any order.
 */
#include "mib/MibNodeList.h"
#include "traps/TrapForwardFormat.h"
#include "traps/TrapForwarder.h"
#include "traps/TrapObject.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The arcs are parsed from the same text as the OID, so the two forms agree.
MibNode node(const char* name, const char* oid)
{
    MibNode n;
    n.name = QString::fromLatin1(name);
    n.oid = QString::fromLatin1(oid);
    parseOid(n.oid, n.arcs);
    return n;
}

// Uses a fixed offset from UTC, so the expected time-stamps do not depend on the time zone of the
// machine: 3600 gives "+01:00" and 0 gives "Z".
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms, int offsetSeconds)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::OffsetFromUTC, offsetSeconds);
}

// Version 0 is written as "v1". Generic code 2 maps to the standard notification OID ending in 2 +
// 1 = 3, linkDown. The distinctive community string is there to show that it never gets into the
// message.
TrapObject linkDownV1()
{
    TrapObject t;
    t.host = QStringLiteral("10.10.10.4");
    t.port = 1024;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t.genTrap = QStringLiteral("2");
    t.specTrap = QStringLiteral("0");
    t.version = 0;
    t.timeTicks = 12345;
    t.community = QStringLiteral("s3cret-community");
    t.mibOID = {QStringLiteral("ifIndex.2"), QStringLiteral("ifDescr.2")};
    t.mibValue = {QStringLiteral("2"), QStringLiteral("eth1")};
    t.arTime.at = at(2024, 3, 5, 14, 7, 9, 250, 3600);
    return t;
}

// Generic code 6 makes the trap OID from the enterprise, a 0 and the specific code:
// 1.3.6.1.4.1.99999.1 with 17 gives 1.3.6.1.4.1.99999.1.0.17. The values hold each character that
// structured data must escape (quote, backslash, closing bracket), a newline and a non-ASCII
// letter, and the time ticks are the largest 32-bit value.
TrapObject enterpriseV2cWithAwkwardValues()
{
    TrapObject t;
    t.host = QStringLiteral("192.0.2.1");
    t.port = 162;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.99999.1");
    t.genTrap = QStringLiteral("6");
    t.specTrap = QStringLiteral("17");
    t.version = 1;
    t.timeTicks = 4294967295u;
    t.community = QStringLiteral("public");
    t.mibOID = {QStringLiteral("1.3.6.1.4.1.99999.1.2.0"), QStringLiteral("1.3.6.1.4.1.99999.1.3.0")};
    t.mibValue = {QStringLiteral("say \"hi\" [x] \\ done]"), QStringLiteral("line1\nline2 caf\u00e9")};
    t.arTime.at = at(2024, 12, 31, 23, 59, 59, 5, 0);
    return t;
}

// Exceeds both limits of the readable line: a 70-character value and five bindings. The offset is
// -(10800 + 1800) = -12600 seconds, written as "-03:30". User and level are set instead of a
// community.
TrapObject coldStartV3ManyBindings()
{
    TrapObject t;
    t.host = QStringLiteral("10.1.2.3");
    t.port = 50000;
    t.enterprise = QStringLiteral("1.3.6.1.6.3.1.1.5");
    t.genTrap = QStringLiteral("0");
    t.specTrap = QStringLiteral("0");
    t.version = 3;
    t.userName = QStringLiteral("ops");
    t.securityLevel = QStringLiteral("authPriv");
    t.mibOID = {QStringLiteral("sysName.0"), QStringLiteral("sysLocation.0"), QStringLiteral("ifIndex.1"),
                QStringLiteral("ifIndex.2"), QStringLiteral("ifIndex.3")};
    t.mibValue = {QString(70, QLatin1Char('x')), QStringLiteral("rack 1"), QStringLiteral("1"), QStringLiteral("2"),
                  QStringLiteral("3")};
    t.arTime.at = at(2024, 1, 2, 3, 4, 5, 678, -(3 * 3600 + 30 * 60));
    return t;
}

// Code 9 lies outside the generic codes 0 to 6, so no trap OID can be derived. Port, enterprise,
// bindings and arrival time keep their defaults to show how absent data is written.
TrapObject unknownCodeNoTime()
{
    TrapObject t;
    t.host = QStringLiteral("10.0.0.9");
    t.genTrap = QStringLiteral("9");
    t.specTrap = QStringLiteral("0");
    return t;
}

TEST(TrapSyslog, MessagesByteForByte)
{
    // The enterprise in the first case, 1.3.6.1.4.1.8072.3.2.10, is not listed itself, only its
    // parent, so the expected name is the parent's plus the remaining arc: "netSnmpAgentOIDs.10".
    const MibNodeList names({node("netSnmpAgentOIDs", "1.3.6.1.4.1.8072.3.2"), node("linkDown", "1.3.6.1.6.3.1.1.5.3"),
                             node("coldStart", "1.3.6.1.6.3.1.1.5.1")});
    // The readable line cuts a value of 70 characters to 64 and adds "...", while the structured
    // data keeps all 70.
    const std::string x64(64, 'x');
    const std::string x70(70, 'x');
    struct Case {
        const char* what;
        std::function<TrapObject()> trap;
        SyslogOrigin origin;
        // Null means no MIB names: the enterprise-name and trap-name parameters are then left out,
        // not written empty.
        const MibNodeList* names;
        std::string expected;
    };
    const Case cases[] = {
        {"v1 generic trap, named from the MIBs; the community stays out", linkDownV1,
         SyslogOrigin {QStringLiteral("nms-site1"), 4242}, &names,
         "<132>1 2024-03-05T14:07:09.250+01:00 nms-site1 vireo-nms 4242 trap [trap@32473 source=\"10.10.10.4\" "
         "port=\"1024\" version=\"v1\" enterprise=\"1.3.6.1.4.1.8072.3.2.10\" enterprise-name=\"netSnmpAgentOIDs.10\" "
         "trap-oid=\"1.3.6.1.6.3.1.1.5.3\" trap-name=\"linkDown\" generic=\"2\" specific=\"0\" timeticks=\"12345\" "
         "bindings=\"2\" name.1=\"ifIndex.2\" value.1=\"2\" name.2=\"ifDescr.2\" value.2=\"eth1\"] "
         "linkDown from 10.10.10.4: ifIndex.2=2, ifDescr.2=eth1"},
        {"v2c enterprise trap without MIBs: escaped values, one line, UTF-8 message", enterpriseV2cWithAwkwardValues,
         SyslogOrigin {QStringLiteral("bad host\u00e9"), 1}, nullptr,
         "<133>1 2024-12-31T23:59:59.005Z badhost vireo-nms 1 trap [trap@32473 source=\"192.0.2.1\" port=\"162\" "
         "version=\"v2c\" enterprise=\"1.3.6.1.4.1.99999.1\" trap-oid=\"1.3.6.1.4.1.99999.1.0.17\" generic=\"6\" "
         "specific=\"17\" timeticks=\"4294967295\" bindings=\"2\" name.1=\"1.3.6.1.4.1.99999.1.2.0\" "
         "value.1=\"say \\\"hi\\\" [x\\] \\\\ done\\]\" name.2=\"1.3.6.1.4.1.99999.1.3.0\" "
         "value.2=\"line1\nline2 caf\xc3\xa9\"] \xef\xbb\xbftrap 1.3.6.1.4.1.99999.1.0.17 from 192.0.2.1: "
         "1.3.6.1.4.1.99999.1.2.0=say \"hi\" [x] \\ done], 1.3.6.1.4.1.99999.1.3.0=line1 line2 caf\xc3\xa9"},
        {"v3 with user and level, negative offset, long values and many bindings shortened in the line",
         coldStartV3ManyBindings, SyslogOrigin {QString(), 77}, nullptr,
         "<133>1 2024-01-02T03:04:05.678-03:30 - vireo-nms 77 trap [trap@32473 source=\"10.1.2.3\" port=\"50000\" "
         "version=\"v3\" user=\"ops\" level=\"authPriv\" enterprise=\"1.3.6.1.6.3.1.1.5\" "
         "trap-oid=\"1.3.6.1.6.3.1.1.5.1\" generic=\"0\" specific=\"0\" timeticks=\"0\" bindings=\"5\" "
         "name.1=\"sysName.0\" value.1=\"" + x70 + "\" name.2=\"sysLocation.0\" value.2=\"rack 1\" "
         "name.3=\"ifIndex.1\" value.3=\"1\" name.4=\"ifIndex.2\" value.4=\"2\" name.5=\"ifIndex.3\" value.5=\"3\"] "
         "cold start from 10.1.2.3: sysName.0=" + x64 + "..., sysLocation.0=rack 1, ifIndex.1=1 (+2 more)"},
        {"an unknown generic code and no arrival time: no trap OID, nil time-stamp", unknownCodeNoTime,
         SyslogOrigin {QStringLiteral("h"), 5}, &names,
         "<133>1 - h vireo-nms 5 trap [trap@32473 source=\"10.0.0.9\" port=\"0\" version=\"v1\" enterprise=\"\" "
         "generic=\"9\" specific=\"0\" timeticks=\"0\" bindings=\"0\"] trap from 10.0.0.9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trapSyslog::message(c.trap(), c.origin, c.names).toStdString(), c.expected) << c.what;
}

TEST(TrapSyslog, SeverityFollowsTheGenericCode)
{
    // Codes 2, 4 and 5 (linkDown, authenticationFailure and egpNeighborLoss) give 4, warning; the
    // rest give 5, notice. An empty or non-numeric code must fall back to 5 and not be taken for a
    // number.
    const std::pair<const char*, int> cases[] = {{"0", 5}, {"1", 5}, {"2", 4}, {"3", 5}, {"4", 4},
                                                 {"5", 4}, {"6", 5}, {"", 5},  {"x", 5}};
    for (const auto& [code, severity] : cases)
        EXPECT_EQ(trapSyslog::severity(QString::fromLatin1(code)), severity) << code;
}

TEST(TrapSyslog, OctetCountingCountsBytesNotCharacters)
{
    // The accented letter takes two bytes in UTF-8, so four characters count as 5. A count of
    // characters would make the receiver cut the frame one byte short and lose its place in the
    // stream.
    EXPECT_EQ(trapSyslog::octetCounted("caf\xc3\xa9"), QByteArray("5 caf\xc3\xa9"));
    EXPECT_EQ(trapSyslog::octetCounted(QByteArray(1000, 'a')), "1000 " + QByteArray(1000, 'a'));
}

TEST(ForwardTarget, ParsesCollectorsAndNamesWhatIsWrong)
{
    using T = ForwardTarget::Transport;
    // Rows with ok set are checked for transport, host and port; the others only for errorPart, a
    // fragment the error text must contain.
    struct Case {
        const char* text;
        bool ok;
        T transport;
        const char* host;
        int port;
        const char* errorPart;
    };
    // Accepted rows show that the scheme ignores case, that surrounding blanks are trimmed and
    // that brackets are removed from an IPv6 host. Ports run from 1 to 65535, so 0 and 70000 are
    // refused, as is a blank inside the number. An IPv6 address without brackets is refused
    // because its last colon cannot be told from the one before the port.
    const Case cases[] = {
        {"udp://192.0.2.10:514", true, T::Udp, "192.0.2.10", 514, nullptr},
        {"tcp://collector.example.net:6514", true, T::Tcp, "collector.example.net", 6514, nullptr},
        {"TCP://logs:1", true, T::Tcp, "logs", 1, nullptr},
        {" udp://[::1]:514 ", true, T::Udp, "::1", 514, nullptr},
        {"tcp://[2001:db8::5]:65535", true, T::Tcp, "2001:db8::5", 65535, nullptr},
        {"192.0.2.10:514", false, T::Udp, nullptr, 0, "give udp://HOST:PORT or tcp://HOST:PORT"},
        {"syslog://h:514", false, T::Udp, nullptr, 0, "names no collector"},
        {"udp://h", false, T::Udp, nullptr, 0, "has no port"},
        {"udp://h:0", false, T::Udp, nullptr, 0, "'0' in 'udp://h:0' is not a port"},
        {"udp://h:70000", false, T::Udp, nullptr, 0, "'70000' in"},
        {"udp://h:51 4", false, T::Udp, nullptr, 0, "'51 4' in"},
        {"udp://:514", false, T::Udp, nullptr, 0, "'' is not a host name or address"},
        {"udp://-h:514", false, T::Udp, nullptr, 0, "'-h' is not a host name"},
        {"udp://h;rm -rf:514", false, T::Udp, nullptr, 0, "is not a host name"},
        {"udp://user@h:514", false, T::Udp, nullptr, 0, "is not a host name"},
        {"udp://::1:514", false, T::Udp, nullptr, 0, "an IPv6 address goes in brackets"},
        {"udp://[::1:514", false, T::Udp, nullptr, 0, "lacks the ']'"},
        {"udp://[h]:514", false, T::Udp, nullptr, 0, "'h' is not an IPv6 address"},
        {"udp://[::1]514", false, T::Udp, nullptr, 0, "has no port"},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<ForwardTarget> target = parseForwardTarget(QString::fromLatin1(c.text), &error);
        if (c.ok) {
            // ASSERT stops the test here, since the lines below dereference the result.
            ASSERT_TRUE(target) << c.text << ": " << error.toStdString();
            EXPECT_EQ(target->transport, c.transport) << c.text;
            EXPECT_EQ(target->host, QString::fromLatin1(c.host)) << c.text;
            EXPECT_EQ(target->port, c.port) << c.text;
        } else {
            EXPECT_FALSE(target) << c.text;
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.errorPart))) << c.text << ": " << error.toStdString();
        }
    }
    // text() has to give an address that parses again: the brackets taken off an IPv6 host come
    // back, and the scheme is written in lower case.
    EXPECT_EQ(parseForwardTarget(QStringLiteral("tcp://[::1]:6514"))->text(), QStringLiteral("tcp://[::1]:6514"));
    EXPECT_EQ(parseForwardTarget(QStringLiteral("UDP://h:514"))->text(), QStringLiteral("udp://h:514"));
}

} // namespace
