#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "core/LabeledEdit.h"
#include "mib/ISnmpMib.h"
#include "mib/MibLibrary.h"
#include "mib/TAgent.h"
#include "protocol/Ber.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/TIdSNMP.h"
#include "support/TrapBurst.h"
#include "support/UdpPeer.h"
#include "support/netns.h"
#include "support/qt/StationFixture.h"
#include "traps/GetTrapThread.h"
#include "traps/TrapGrid.h"
#include "traps/TrapObject.h"
#include "traps/TtrapInfoForm.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

using namespace vireo::test;

namespace {

const std::string station = "127.0.0.1:162";
const std::string ifIndex2 = "1.3.6.1.2.1.2.2.1.1.2";

class TrapReceiver : public StationFixture {
protected:
    void prepareWorkingDirectory(const QString&) override
    {
        // The six standard modules by absolute path, so bindings are named as the operator sees them.
        QByteArray list;
        for (const char* m : {"SNMPv2-SMI", "SNMPv2-TC", "SNMPv2-CONF", "SNMPv2-MIB", "IF-MIB", "HOST-RESOURCES-MIB"})
            list += QByteArray(VIREO_MIB_DIR) + '/' + m + ".mib\r\n";
        writeFile(QStringLiteral("config/MIBs.txt"), list);
    }

    TrapGrid* grid() const { return MainForm->trapGrid; }
    int trapRows() const { return grid()->gridRowCount() - 2; }
    QStringList row(int r) const
    {
        QStringList cells;
        for (int c = 0; c < 4; ++c)
            cells << grid()->cellText(c, r);
        return cells;
    }
    std::optional<TrapObject> trapAt(int r) const { return grid()->trapAt(r); }
    // Waits until the grid lists `count` traps.
    void expectTraps(int count)
    {
        ASSERT_TRUE(waitFor([&] { return trapRows() >= count; }, 8000)) << "listed " << trapRows() << " of " << count;
        processEvents();
        EXPECT_EQ(trapRows(), count);
    }
    void sendTrap(int generic, int specific, const std::vector<TrapBinding>& bindings = {},
                  const std::string& community = "public", std::uint32_t uptime = 4242,
                  const std::string& agent = "10.0.0.5")
    {
        ASSERT_EQ(sendV1Trap(station, community, "1.3.6.1.4.1.8072.3.2.10", agent, generic, specific, uptime, bindings),
                  0);
    }
    void doubleClickRow(int r)
    {
        const QRect rect = grid()->visualRect(grid()->model()->index(r - 1, 0));
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(grid()->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QString info(TLabeledEdit* e) const { return e->text(); }
};

TEST_F(TrapReceiver, ListsV1TrapsWithCodeTextsNamedBindingsAndTime)
{
    struct Case {
        int generic;
        int specific;
        QString code;
    };
    const Case cases[] = {
        {0, 0, "cold start"}, {1, 0, "warm start"}, {2, 0, "link down"}, {3, 0, "link up"},
        {4, 0, "authentication failure"}, {5, 0, "egp neighbor loss"}, {6, 17, "17 (enterprise)"}, {7, 0, "unknown"},
    };
    int n = 0;
    for (const Case& c : cases) {
        sendTrap(c.generic, c.specific, {{ifIndex2, "i", "2"}, {"1.3.6.1.2.1.1.5.0", "s", "core-sw"}});
        expectTraps(++n);
        SCOPED_TRACE(c.code.toStdString());
        const QStringList cells = row(n);
        EXPECT_EQ(cells[0], "10.0.0.5");
        EXPECT_EQ(cells[1], c.code);
        EXPECT_EQ(cells[2], "ifIndex.2: 2");
        const std::optional<TrapObject> t = trapAt(n);
        ASSERT_TRUE(t);
        EXPECT_FALSE(cells[3].isEmpty());
        EXPECT_EQ(cells[3], t->timeText);
        EXPECT_LE(std::abs(t->arTime.at.secsTo(currentLocalTime().at)), 5);
    }
    EXPECT_EQ(grid()->gridRowCount(), 10);
    EXPECT_FALSE(trapAt(9));
    EXPECT_TRUE(row(9).join(QString()).isEmpty());
    EXPECT_TRUE(MainForm->trapSaveButton->isEnabled());
    EXPECT_EQ(statusText(), QStringLiteral("Status: Trap received"));

    const TrapObject t = *trapAt(7);
    EXPECT_EQ(t.host, "10.0.0.5");
    EXPECT_GT(t.port, 0);
    EXPECT_EQ(t.enterprise, "1.3.6.1.4.1.8072.3.2.10");
    EXPECT_EQ(t.genTrap, "6");
    EXPECT_EQ(t.specTrap, "17");
    EXPECT_EQ(t.version, 0);
    EXPECT_EQ(t.timeTicks, 4242u);
    EXPECT_EQ(t.community, "public");
    EXPECT_EQ(t.mibOID, QStringList({"ifIndex.2", "sysName.0"}));
    EXPECT_EQ(t.mibValue, QStringList({"2", "core-sw"}));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TrapReceiver, DetailsDialogShowsEveryFieldWithItsOwnTexts)
{
    sendTrap(5, 0, {{ifIndex2, "i", "2"}, {"0.1.5", "s", "no name"}}, "secret", 123456);
    sendTrap(6, 17, {}, "public");
    expectTraps(2);
    TtrapInfoForm* form = trapInfoForm;

    doubleClickRow(1);
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), "Trap info (10.0.0.5)");
    EXPECT_EQ(info(form->hostLabeledEdit), "10.0.0.5");
    EXPECT_EQ(info(form->portLabeledEdit), QString::number(trapAt(1)->port));
    EXPECT_EQ(info(form->communityStringLabeledEdit), "secret");
    EXPECT_EQ(info(form->timeLabeledEdit), row(1)[3]);
    EXPECT_EQ(info(form->enterpriseLabeledEdit), "1.3.6.1.4.1.8072.3.2.10");
    EXPECT_EQ(info(form->versionLabeledEdit), "v1");
    EXPECT_EQ(info(form->genericTrapCodeLabeledEdit), "egp neigbor loss");
    EXPECT_EQ(info(form->enterpriseTrapCodeLabeledEdit), "0");
    ASSERT_EQ(form->mibComboBox->count(), 2);
    EXPECT_EQ(form->mibComboBox->itemText(0), "ifIndex.2: 2");
    // No name in the loaded MIBs: listed by its dotted OID.
    EXPECT_EQ(form->mibComboBox->itemText(1), "0.1.5: no name");
    EXPECT_EQ(form->mibComboBox->currentIndex(), 0);
    EXPECT_EQ(statusText(), "Status: Showed trap's info");

    // Already visible: shows the newly chosen trap, with nothing left of the previous one.
    doubleClickRow(2);
    EXPECT_EQ(info(form->genericTrapCodeLabeledEdit), "enterprise specific");
    EXPECT_EQ(info(form->enterpriseTrapCodeLabeledEdit), "17");
    EXPECT_EQ(info(form->communityStringLabeledEdit), "public");
    EXPECT_EQ(form->mibComboBox->count(), 0);
    EXPECT_EQ(form->mibComboBox->currentIndex(), -1);
    EXPECT_EQ(row(2)[2], "");

    QTest::mouseClick(form->okButton, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    for (TLabeledEdit* e : {form->hostLabeledEdit, form->portLabeledEdit, form->communityStringLabeledEdit,
                            form->timeLabeledEdit, form->genericTrapCodeLabeledEdit, form->enterpriseTrapCodeLabeledEdit})
        EXPECT_EQ(e->text(), "") << e->objectName().toStdString();
    EXPECT_EQ(statusText(), "Status: Idle");

    // The heading row and the empty last row show nothing.
    doubleClickRow(3);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(statusText(), "Status: Idle");
}

// Time-stamps and specific codes are unsigned: an agent up for more than 248 days, and an
// enterprise-specific notification whose last arc is above 2^31-1, keep their values.
TEST_F(TrapReceiver, TimeStampsAndSpecificCodesAboveTheSignedRangeKeepTheirValues)
{
    sendTrap(0, 0, {}, "public", 4294967295u);
    sendTrap(0, 0, {}, "public", 3000000000u);
    snmpTool("snmptrap", "-v 2c -c public " + station + " 4000000000 1.3.6.1.4.1.8072.2.3.0.4294967295 " + ifIndex2 +
                             " i 2");
    expectTraps(3);
    EXPECT_EQ(trapAt(1)->timeTicks, 4294967295u);
    EXPECT_EQ(trapAt(2)->timeTicks, 3000000000u);
    EXPECT_EQ(trapAt(3)->timeTicks, 4000000000u);
    EXPECT_EQ(trapAt(3)->specTrap, QStringLiteral("4294967295"));
    EXPECT_EQ(row(3)[1], QStringLiteral("4294967295 (enterprise)"));
}

namespace {

// Notification messages built from their parts.
std::string bindingBytes(const std::string& oid, const std::string& valueItem)
{
    return berWrap(berWrap(oidTextToBytes(oid), 0x06) + valueItem, 0x30);
}

std::string v2Message(std::uint8_t pdu, const std::string& bindings)
{
    const std::string header = berWrap(berEncodeSigned(77), 0x02) + berWrap(berEncodeSigned(0), 0x02) +
        berWrap(berEncodeSigned(0), 0x02);
    return berWrap(berWrap(berEncodeSigned(1), 0x02) + berWrap("public", 0x04) +
                       berWrap(header + berWrap(bindings, 0x30), pdu),
                   0x30);
}

std::string v1Trap(const std::string& agentItem, const std::string& bindings)
{
    const std::string pdu = berWrap(oidTextToBytes("1.3.6.1.4.1.8072.3.2.10"), 0x06) + agentItem +
        berWrap(berEncodeSigned(2), 0x02) + berWrap(berEncodeSigned(0), 0x02) + berWrap(berEncodeUnsigned(9), 0x43) +
        berWrap(bindings, 0x30);
    return berWrap(berWrap(berEncodeSigned(0), 0x02) + berWrap("public", 0x04) + berWrap(pdu, 0xA4), 0x30);
}

const std::string upTime = bindingBytes("1.3.6.1.2.1.1.3.0", berWrap(berEncodeUnsigned(5), 0x43));
const std::string linkDown = bindingBytes("1.3.6.1.6.3.1.1.4.1.0", berWrap(oidTextToBytes("1.3.6.1.6.3.1.1.5.3"), 0x06));
const std::string ifIndexOf2 = bindingBytes(ifIndex2, berWrap(berEncodeSigned(2), 0x02));

// Sends a datagram to the trap port from a socket of its own; true when anything comes back to that
// socket within `ms`.
bool answered(const std::string& bytes, int ms)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(162);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    timeval limit {ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[512];
    const bool got = ::recv(fd, buffer, sizeof buffer, 0) > 0;
    ::close(fd);
    return got;
}

} // namespace

// What is no well-formed notification is never listed as anything: each such datagram is counted,
// the count shows in the status line, a malformed inform gets no acknowledgement, and the receiver
// goes on listing the traps that follow.
TEST_F(TrapReceiver, MalformedNotificationsAreCountedNeverListed)
{
    const std::string ip16 = berWrap(std::string(15, '\0') + "\x01", 0x40);
    const std::string gauge2to32("\x42\x05\x01\0\0\0\0", 7);
    const struct {
        const char* what;
        std::string bytes;
    } malformed[] = {
        {"trap with a type no SNMP version defines", v2Message(0xA7, upTime + linkDown + bindingBytes(ifIndex2, "\x47\x01\x02"))},
        {"inform with a 16-byte IpAddress", v2Message(0xA6, upTime + linkDown + bindingBytes("1.3.6.1.6.3.18.1.3.0", ip16))},
        {"trap without snmpTrapOID.0", v2Message(0xA7, upTime + ifIndexOf2)},
        {"inform without snmpTrapOID.0", v2Message(0xA6, upTime + ifIndexOf2)},
        {"inform without sysUpTime.0", v2Message(0xA6, linkDown + ifIndexOf2)},
        {"inform with a Gauge32 of 2^32", v2Message(0xA6, upTime + linkDown + bindingBytes(ifIndex2, gauge2to32))},
        {"v1 trap with a 5-byte agent address", v1Trap(berWrap(std::string("\x0A\0\0\x01\x02", 5), 0x40), ifIndexOf2)},
        {"v1 trap with a length of five length bytes",
         v1Trap(berWrap(ipTextToBytes("10.0.0.1"), 0x40), std::string("\x30\x85\0\0\0\0\x01\x05", 8))},
        {"a get request", QByteArray::fromHex("302602010004067075626c6963a019020100020100020100300e300c06082b060102010105000400")
                              .toStdString()},
        {"random bytes", std::string("\x9f\x01\xff\x00\x42\x30\x84", 7)},
    };
    std::uint64_t count = 0;
    for (const auto& m : malformed) {
        SCOPED_TRACE(m.what);
        // An inform would be acknowledged at once; nothing comes back.
        EXPECT_FALSE(answered(m.bytes, 300));
        ++count;
        ASSERT_TRUE(waitFor([&] { return MainForm->getTrapThread->malformedCount() == count; }, 8000));
        ASSERT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: ") + malformedNotificationsText(count); },
                            8000))
            << statusText().toStdString();
        EXPECT_EQ(trapRows(), 0);
    }
    EXPECT_EQ(statusText(), QStringLiteral("Status: 10 malformed notifications ignored"));
    EXPECT_EQ(malformedNotificationsText(1), QStringLiteral("1 malformed notification ignored"));

    // The well-formed inform is acknowledged and listed; traps of any community follow.
    EXPECT_TRUE(answered(v2Message(0xA6, upTime + linkDown + ifIndexOf2), 5000));
    expectTraps(1);
    EXPECT_EQ(row(1)[1], "link down");
    EXPECT_EQ(statusText(), QStringLiteral("Status: Trap received"));
    sendTrap(3, 0, {}, "");
    sendTrap(2, 0, {}, "a community; with ' quotes");
    expectTraps(3);
    EXPECT_EQ(trapAt(2)->community, "");
    EXPECT_EQ(trapAt(3)->community, "a community; with ' quotes");
    EXPECT_EQ(row(2)[1], "link up");

    // A datagram larger than the receive buffer is dropped and the receiver goes on.
    sendDatagram("127.0.0.1", 0, "127.0.0.1", 162, std::string(9000, '\x30'));
    sendTrap(1, 0);
    expectTraps(4);
    EXPECT_EQ(row(4)[1], "warm start");
    doubleClickRow(1);
    EXPECT_EQ(info(trapInfoForm->versionLabeledEdit), "v2c");
    EXPECT_EQ(MainForm->getTrapThread->malformedCount(), 10u);
}

// SNMPv2c notifications from Net-SNMP, as traps and as informs: each is listed like the v1 trap it
// maps to, and each inform is acknowledged (snmpinform ends with success only then).
TEST_F(TrapReceiver, V2cTrapsAndInformsAreListedWithTheirV1CodesAndBindings)
{
    struct Case {
        std::string trapOid;
        std::string bindings; // as snmptrap takes them
        QString code;         // the grid's code text
        QString enterprise;
        QString genTrap;
        QString specTrap;
        QStringList names;
        QStringList values;
    };
    const Case cases[] = {
        {"1.3.6.1.6.3.1.1.5.1", "", "cold start", "1.3.6.1.6.3.1.1.5", "0", "0", {}, {}},
        {"1.3.6.1.6.3.1.1.5.3",
         ifIndex2 + " i 2 1.3.6.1.2.1.2.2.1.7.2 i 1 1.3.6.1.2.1.2.2.1.8.2 i 2", "link down", "1.3.6.1.6.3.1.1.5",
         "2", "0", {"ifIndex.2", "ifAdminStatus.2", "ifOperStatus.2"}, {"2", "1", "2"}},
        {"1.3.6.1.4.1.8072.2.3.0.1", "1.3.6.1.4.1.8072.2.3.2.1 i 123", "1 (enterprise)", "1.3.6.1.4.1.8072.2.3", "6",
         "1", {"enterprises.8072.2.3.2.1"}, {"123"}},
    };
    int n = 0;
    for (const char* tool : {"snmptrap", "snmpinform"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(tool) + " " + c.trapOid);
            // One try with a long time-out, so each inform arrives once and only its acknowledgement ends it.
            const std::string out = snmpTool(tool, "-v 2c -c v2community -r 0 -t 10 " + station + " 98765 " +
                                                       c.trapOid + " " + c.bindings + "; echo status=$?");
            EXPECT_NE(out.find("status=0"), std::string::npos) << out;
            expectTraps(++n);
            const QStringList cells = row(n);
            EXPECT_EQ(cells[0], "127.0.0.1");
            EXPECT_EQ(cells[1], c.code);
            EXPECT_EQ(cells[2], c.names.isEmpty() ? QString() : c.names[0] + ": " + c.values[0]);
            const TrapObject t = *trapAt(n);
            EXPECT_EQ(t.host, "127.0.0.1");
            EXPECT_GT(t.port, 0);
            EXPECT_EQ(t.enterprise, c.enterprise);
            EXPECT_EQ(t.genTrap, c.genTrap);
            EXPECT_EQ(t.specTrap, c.specTrap);
            EXPECT_EQ(t.version, 1);
            EXPECT_EQ(t.timeTicks, 98765u);
            EXPECT_EQ(t.community, "v2community");
            EXPECT_EQ(t.mibOID, c.names);
            EXPECT_EQ(t.mibValue, c.values);
        }
    }

    // The details dialog shows the mapped fields.
    doubleClickRow(5);
    EXPECT_EQ(info(trapInfoForm->versionLabeledEdit), "v2c");
    EXPECT_EQ(info(trapInfoForm->genericTrapCodeLabeledEdit), "link down");
    EXPECT_EQ(info(trapInfoForm->enterpriseLabeledEdit), "1.3.6.1.6.3.1.1.5");
    EXPECT_EQ(info(trapInfoForm->hostLabeledEdit), "127.0.0.1");
    EXPECT_EQ(trapInfoForm->mibComboBox->count(), 3);

    // snmpTrapAddress.0, where a notification carries it, names the agent instead of the source.
    snmpTool("snmptrap", "-v 2c -c public " + station + " 7 1.3.6.1.6.3.1.1.5.4 1.3.6.1.6.3.18.1.3.0 a 10.0.0.7 " +
                             ifIndex2 + " i 2");
    expectTraps(++n);
    EXPECT_EQ(row(n)[0], "10.0.0.7");
    EXPECT_EQ(row(n)[1], "link up");
    EXPECT_EQ(trapAt(n)->mibOID, QStringList({"ifIndex.2"}));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
}

// The acknowledgement of an inform, byte for byte, from the trap port to the inform's own source
// port, and only once the inform waits for listing.
TEST_F(TrapReceiver, InformIsAcknowledgedToItsSourceOnceQueued)
{
    // An inform as snmpinform sends it: request-id 0x1234ABCD, sysUpTime.0, snmpTrapOID.0 linkDown, ifIndex.2.
    const std::string inform =
        QByteArray::fromHex("305502010104067075626c6963a64802041234abcd020100020100303a300e06082b06010201010300"
                            "43020d803017060a2b06010603010104010006092b0601060301010503300f060a2b0601020102020101"
                            "02020102")
            .toStdString();
    ASSERT_EQ(inform.size(), std::size_t(87));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(162);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::sendto(fd, inform.data(), inform.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(inform.size()));
    // The GUI thread waits here, so the inform cannot have been listed yet: it waits for listing.
    timeval limit {20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char buffer[512];
    sockaddr_in from {};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    ::close(fd);
    ASSERT_GT(got, 0);
    EXPECT_EQ(MainForm->getTrapThread->waitingForList(), std::size_t(1));
    EXPECT_EQ(ntohs(from.sin_port), 162);
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    std::string response = inform;
    response[13] = '\xa2';
    EXPECT_EQ(QByteArray(buffer, int(got)).toHex(), QByteArray::fromStdString(response).toHex());
    expectTraps(1);
    EXPECT_EQ(row(1)[1], "link down");
    EXPECT_EQ(row(1)[2], "ifIndex.2: 2");

    // An inform cut short gets no acknowledgement and is not listed.
    EXPECT_FALSE(answered(inform.substr(0, 60), 300));
    ASSERT_TRUE(waitFor([] { return MainForm->getTrapThread->malformedCount() == 1; }, 8000));
    processEvents();
    EXPECT_EQ(trapRows(), 1);
}

// An inform naming another agent (snmpTrapAddress.0) is acknowledged to the datagram's own source.
// Its sender repeats it (the same source, port and request-id) until it sees the acknowledgement:
// every copy is acknowledged, the inform listed once; the same inform from another port is another.
TEST_F(TrapReceiver, InformCopiesAreAcknowledgedToTheirSourceAndListedOnce)
{
    const std::string inform = v2Message(
        0xA6, upTime + linkDown + bindingBytes("1.3.6.1.6.3.18.1.3.0", berWrap(ipTextToBytes("10.0.0.7"), 0x40)) + ifIndexOf2);
    std::string acknowledgement = inform;
    acknowledgement[inform.size() - pduOfMessage(inform).size()] = '\xA2'; // the PDU's tag: a Response
    UdpPeer sender;
    for (int copy = 0; copy < 3; ++copy) {
        sender.send(inform);
        const std::optional<Datagram> ack = sender.reply(10000);
        ASSERT_TRUE(ack) << "copy " << copy;
        EXPECT_EQ(ack->address, "127.0.0.1");
        EXPECT_EQ(ack->port, 162);
        EXPECT_EQ(QByteArray::fromStdString(ack->bytes).toHex(), QByteArray::fromStdString(acknowledgement).toHex());
    }
    expectTraps(1);
    EXPECT_EQ(row(1)[0], "10.0.0.7");
    UdpPeer another;
    another.send(inform);
    ASSERT_TRUE(another.reply(10000));
    expectTraps(2);
    EXPECT_FALSE(sender.reply(0));
}

TEST_F(TrapReceiver, TwoTrapsInOneSecondMakeTwoRowsAndClearStartsAgainAtRowOne)
{
    sendTrap(2, 0, {{ifIndex2, "i", "2"}});
    sendTrap(2, 0, {{ifIndex2, "i", "2"}});
    expectTraps(2);
    EXPECT_EQ(row(1).mid(0, 3), row(2).mid(0, 3));

    QTest::mouseClick(MainForm->clearTrapsButton, Qt::LeftButton);
    EXPECT_EQ(grid()->gridRowCount(), 2);
    EXPECT_FALSE(trapAt(1));
    EXPECT_TRUE(row(1).join(QString()).isEmpty());
    EXPECT_FALSE(MainForm->trapSaveButton->isEnabled());
    EXPECT_EQ(statusText(), "Status: Traps' list cleared");

    sendTrap(3, 0, {}, "public", 1, "10.0.0.9");
    expectTraps(1);
    EXPECT_EQ(row(1)[0], "10.0.0.9");
    EXPECT_EQ(row(1)[1], "link up");
    EXPECT_TRUE(MainForm->trapSaveButton->isEnabled());
}

TEST_F(TrapReceiver, ClosingWhileNothingArrivesEndsTheReceiverPromptly)
{
    // Let the receiver settle into its receive call first.
    QTest::qWait(300);
    ASSERT_NE(MainForm->getTrapThread, nullptr);
    QElapsedTimer clock;
    clock.start();
    MainForm->close();
    // The stop request wakes the receive call instead of waiting out its 3 s time-out.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(MainForm->getTrapThread, nullptr);
    EXPECT_EQ(MainForm->trapSNMP, nullptr);
}

TEST_F(TrapReceiver, ReceiveBufferIsRaisedAsFarAsTheSystemAllows)
{
    ASSERT_TRUE(waitFor([&] { return MainForm->getTrapThread->receiveBufferBytes() > 0; }));
    std::ifstream limitFile("/proc/sys/net/core/rmem_max");
    long long limit = 0;
    limitFile >> limit;
    ASSERT_GT(limit, 0);
    // The system doubles what it grants for its own bookkeeping (socket(7)).
    EXPECT_GE(MainForm->getTrapThread->receiveBufferBytes(),
              2 * std::min<long long>(limit, GetTrapThread::wantedReceiveBuffer));
}

TEST_F(TrapReceiver, ClearWhileABatchIsPendingListsItFromRowOne)
{
    sendTrap(0, 0);
    expectTraps(1);
    // The GUI thread runs nothing while the burst is received and decoded: it all waits for listing.
    constexpr int count = 50;
    sendTrapBurst(count, 5000, [](int i) { return v1TrapDatagram(9, 3, std::uint32_t(i)); });
    QDeadlineTimer deadline(20000);
    while (MainForm->getTrapThread->waitingForList() < count && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_EQ(MainForm->getTrapThread->waitingForList(), std::size_t(count));
    EXPECT_EQ(trapRows(), 1);

    MainForm->clearTrapsButtonClick();
    EXPECT_EQ(trapRows(), 0);
    EXPECT_FALSE(MainForm->trapSaveButton->isEnabled());
    expectTraps(count);
    for (int r = 1; r <= count; ++r)
        ASSERT_EQ(trapAt(r)->timeTicks, std::uint32_t(r - 1)) << r;
    EXPECT_EQ(row(1)[0], "10.10.10.9");
    EXPECT_EQ(row(1)[2], "ifIndex.2: 2");
    EXPECT_TRUE(MainForm->trapSaveButton->isEnabled());
    EXPECT_EQ(statusText(), "Status: Trap received");
}

TEST_F(TrapReceiver, LoadingMibsWhileTrapsArriveNamesEachTrapFromOneWholeList)
{
    const QStringList modules = MainForm->mibLibrary->MIBList;
    ASSERT_FALSE(modules.isEmpty());
    constexpr int count = 3000;
    std::atomic<bool> sending {true};
    std::thread sender([&] {
        sendTrapBurst(count, 1500, [](int i) { return v1TrapDatagram(4, 2, std::uint32_t(i)); });
        sending = false;
    });
    // Meanwhile the MIBs are dropped and loaded again, as Load MIB does, on the GUI thread.
    int loads = 0;
    while (sending) {
        MainForm->Manager->Mib().clear();
        processEvents();
        MainForm->Manager->Mib().load(modules);
        processEvents();
        ++loads;
    }
    sender.join();
    ASSERT_TRUE(waitFor([&] { return trapRows() == count; }, 30000)) << trapRows();
    EXPECT_GT(loads, 1);
    int named = 0;
    for (int r = 1; r <= count; ++r) {
        const QString cell = row(r)[2];
        ASSERT_TRUE(cell == "ifIndex.2: 2" || cell == "1.3.6.1.2.1.2.2.1.1.2: 2") << cell.toStdString();
        named += cell == "ifIndex.2: 2";
    }
    EXPECT_GT(named, 0);
}

TEST_F(TrapReceiver, ClosingDuringABurstEndsPromptly)
{
    std::atomic<bool> sending {true};
    std::thread sender([&] {
        sendTrapBurst(200000, 20000, [](int i) { return v1TrapDatagram(4, 2, std::uint32_t(i)); },
                      [&] { return sending.load(); });
    });
    ASSERT_TRUE(waitFor([&] { return trapRows() > 1000; }, 20000));
    QElapsedTimer clock;
    clock.start();
    MainForm->close();
    const qint64 closing = clock.elapsed();
    sending = false;
    sender.join();
    EXPECT_LT(closing, 3000);
    EXPECT_EQ(MainForm->getTrapThread, nullptr);
    EXPECT_EQ(MainForm->trapSNMP, nullptr);
}

// Both queues of the pipeline are bounded: a flood past the bound, while the GUI thread lists
// nothing, drops the traps beyond it, counts every one of them, and the listing names the count.
TEST_F(TrapReceiver, FloodPastTheQueueBoundIsDroppedAndCounted)
{
    constexpr int port = 1165;
    constexpr std::size_t bound = 100;
    constexpr int count = 2000;
    int listed = 0;
    std::uint64_t droppedSeen = 0;
    GetTrapThread receiver(
        [&](std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped) {
            listed += static_cast<int>(batch.size());
            droppedSeen = dropped;
        },
        nullptr, nullptr, port, bound);
    receiver.client().ReceiveTimeout = 3000;
    receiver.start();
    ASSERT_TRUE(waitFor([&] { return receiver.receiveBufferBytes() > 0; }));
    // No event loop meanwhile: nothing is listed until the flood is in.
    sendTrapBurst(count, 200000, [](int i) { return v1TrapDatagram(9, 3, std::uint32_t(i)); }, {}, port);
    QDeadlineTimer settle(10000);
    while (listed + static_cast<int>(receiver.waitingForList() + receiver.dropped()) < count && !settle.hasExpired())
        QThread::msleep(5);
    EXPECT_EQ(receiver.waitingForList(), bound);
    ASSERT_TRUE(waitFor([&] { return listed + static_cast<int>(droppedSeen) == count; }, 10000))
        << listed << " listed, " << droppedSeen << " dropped";
    EXPECT_EQ(listed, static_cast<int>(bound));
    EXPECT_EQ(droppedSeen, static_cast<std::uint64_t>(count) - bound);
    EXPECT_EQ(trapReceivedStatus(droppedSeen), QStringLiteral("Trap received (%1 dropped: too many at once)").arg(count - bound));
    EXPECT_EQ(trapReceivedStatus(0), QStringLiteral("Trap received"));
    receiver.requestStop();
}

// Another program holds the trap port before the station starts.
class TrapPortTaken : public TrapReceiver {
protected:
    void prepareWorkingDirectory(const QString& dir) override
    {
        TrapReceiver::prepareWorkingDirectory(dir);
        holder = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(162);
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    void TearDown() override
    {
        TrapReceiver::TearDown();
        ::close(holder);
    }
    int holder = -1;
};

TEST_F(TrapPortTaken, StationStartsNormallyAndListsNothing)
{
    EXPECT_EQ(statusText(), "Status: GetTrap thread started");
    sendTrap(0, 0);
    QTest::qWait(500);
    processEvents();
    EXPECT_EQ(trapRows(), 0);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(statusText(), "Status: GetTrap thread started");
    // The receiver ended at once, so closing does not wait for a receive time-out.
    QElapsedTimer clock;
    clock.start();
    MainForm->close();
    EXPECT_LT(clock.elapsed(), 1000);
}

} // namespace
