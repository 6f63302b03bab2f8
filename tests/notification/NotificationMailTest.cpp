/*
 * Follows notification mails from a trap to the server, the status line and the error box. Simple
 * cases hand a TrapObject straight to the notifier and the station's mail worker; others send real
 * SNMP datagrams to port 162 and go through receiver, list and mailer. Server behaviours are
 * modelled by separate local addresses: one with a recording sink, one that refuses, one that is
 * silent and one that stalls. Mails are sent by a worker beside the GUI thread, so tests wait for
 * it to be idle and then process events before they look at results. The fixtures build on each
 * other, and the sink lives for one test.
 */
#include "NotificationTestSupport.h"
#include "SmtpSink.h"

#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/TMainForm.h"
#include "support/TrapBurst.h"
#include "support/netns.h"
#include "traps/NotificationMail.h"
#include "traps/NotificationRules.h"
#include "traps/SmtpMailer.h"
#include "traps/MailWorker.h"
#include "traps/TrapGrid.h"
#include "traps/TrapObject.h"
#include "traps/TrapOptionsSheet.h"

#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTimeZone>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// The recording sink listens here. The rules below are built from this constant, so it has to be
// defined before them.
const QString sinkAddress = QStringLiteral("10.10.10.25");
const QString refusingAddress = QStringLiteral("10.10.10.26"); // on lo, nothing listens
const QString silentAddress = QStringLiteral("10.20.0.1");     // packets vanish
const QString stalledAddress = QStringLiteral("10.10.10.27");  // accepts, then never answers
const QString v2cAgentAddress = QStringLiteral("10.10.10.4");  // sends v2c notifications from its own address

// The fields are trap source, trap name, rule key, sender, recipient and mail server. The key is
// the one trapRuleKey gives for generic code 2.
const RuleRow linkDownRule{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", sinkAddress};
const RuleRow linkUpRule{"10.10.10.4", "linkUp", "1.3.6.1.2.1.11.0.3", "nms@x.test", "op@x.test", sinkAddress};

// Builds an SNMPv1 trap whose fields are fixed except for host and codes, so that the whole mail
// body can be predicted.
TrapObject makeTrap(const QString& host, const QString& genTrap, const QString& specTrap = QStringLiteral("0"))
{
    TrapObject t;
    t.host = host;
    t.port = 40162;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t.genTrap = genTrap;
    t.specTrap = specTrap;
    t.version = 0;
    t.timeTicks = 4000000000u; // above the signed range: mailed as it is
    t.community = QStringLiteral("public");
    t.setArrival(QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::UTC).toMSecsSinceEpoch());
    return t;
}

// Body lines as a reader sees them: line breaks inside a value start new lines.
QStringList expectedBody(const TrapObject& t)
{
    // The date line follows the system's locale, so the expectation is formed with the same locale
    // instead of a literal.
    const QLocale sys = QLocale::system();
    QStringList lines{
        "Date: " + sys.toString(t.arTime.at.date(), QLocale::ShortFormat),
        "Time: " + t.timeText,
        "Host: " + t.host,
        "Port: " + QString::number(t.port),
        "Community string: " + t.community,
        "Enterprise: " + t.enterprise,
        "Generic trap code: " + t.genTrap,
        "Specific trap code: " + t.specTrap,
        "Version: " + (t.version == 0 ? QStringLiteral("SNMPv1") : QStringLiteral("SNMPv2c")),
        "Time ticks: " + QString::number(t.timeTicks),
    };
    // Names and values are parallel lists, so both must have the same length. CR LF comes first in
    // the pattern; otherwise a CR LF would count as two breaks and add an empty line.
    for (qsizetype i = 0; i < t.mibOID.size(); ++i)
        lines << (t.mibOID[i] + ": " + t.mibValue[i]).split(QRegularExpression("\r\n|\r|\n"));
    return lines;
}

// The body ends in a line break, which leaves one empty piece after the split. Only that one is
// removed, so an empty line that belongs to a value stays visible.
QStringList bodyLines(const ReceivedMail& m)
{
    QStringList lines = m.body.split(QRegularExpression("\r\n|\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Keeps order and repetitions, so that an additional header shows up in a comparison.
QStringList headerNames(const ReceivedMail& m)
{
    QStringList names;
    for (const auto& h : m.headers)
        names << h.first;
    return names;
}

// Gives each test a fresh sink and a notifier, on top of the form and prompts of the base fixture.
class NotificationMail : public TrapOptionsFixture {
protected:
    static void SetUpTestSuite()
    {
        // The suites derived from this class run this function too; the flag keeps the addresses
        // from being added a second time in one process.
        static bool networkReady = false;
        if (!networkReady) {
            vireo::test::addAddress(sinkAddress.toStdString() + "/32");
            vireo::test::addAddress(refusingAddress.toStdString() + "/32");
            vireo::test::addAddress(stalledAddress.toStdString() + "/32");
            vireo::test::addAddress(v2cAgentAddress.toStdString() + "/32");
            vireo::test::addSilentSubnet("10.20.0.0/16");
            networkReady = true;
        }
    }
    void SetUp() override
    {
        // The base is set up first and torn down last, so the sink exists only while the rest of
        // the fixture does.
        TrapOptionsFixture::SetUp();
        sink = std::make_unique<SmtpSink>(sinkAddress);
    }
    void TearDown() override
    {
        sink.reset();
        TrapOptionsFixture::TearDown();
    }
    // The notification step for one trap, then until its mail (if any) has been dealt with.
    void notify(const TrapObject& trap)
    {
        // Without a matching rule there is no mail, nothing is queued, and the wait below ends at
        // once.
        if (std::optional<MailMessage> mail = notificationMail(notifier, trap))
            sendNotificationMail(*stationMailWorker(), std::move(*mail));
        waitForMails();
    }
    void waitForMails()
    {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(waitFor([] { return stationMailWorker()->idle(); }, 30000));
        // An idle worker has finished sending, but its result may still be queued for the GUI
        // thread; this lets the status text or the box appear.
        processEvents();
    }
    void expectNoMailAndNoBox()
    {
        EXPECT_TRUE(sink->mails().empty());
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
    }

    std::unique_ptr<SmtpSink> sink;
    TrapNotifier notifier;
};

TEST_F(NotificationMail, LinkDownTrapWithARuleIsMailedOnce)
{
    // The third rule has the right key but another address and unusable mail texts, so picking it
    // by mistake would show up.
    writeRulesFile({linkDownRule, linkUpRule, {"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "x", "y", "z"}});
    TrapObject trap = makeTrap("10.10.10.4", "2");
    trap.mibOID = QStringList({"ifIndex.2", "ifDescr.2", "1.3.6.1.4.1.99.7"});
    // The empty value must still give a line, with the name, the colon and a blank.
    trap.mibValue = QStringList({"2", "eth1", ""});
    notify(trap);

    const auto mails = sink->mails();
    // Stops before the first element of an empty list is used.
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail& m = mails[0];
    EXPECT_EQ(m.from, QStringLiteral("nms@x.test"));
    EXPECT_EQ(m.recipients, QStringList({"op@x.test"}));
    EXPECT_EQ(m.headerValues("Subject"), QStringList({"[NMS] trap received"}));
    EXPECT_EQ(m.headerValues("From"), QStringList({"nms@x.test"}));
    EXPECT_EQ(m.headerValues("To"), QStringList({"op@x.test"}));
    EXPECT_EQ(m.headerValues("Date").size(), 1);
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join('\n').toStdString();
    const QStringList lines = bodyLines(m);
    EXPECT_EQ(lines, expectedBody(trap));
    // Ten fixed lines and one for each of the three variables. The literals below start at the
    // third line, because date and time depend on the locale.
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.mid(2, 8), QStringList({"Host: 10.10.10.4", "Port: 40162", "Community string: public",
                                            "Enterprise: 1.3.6.1.4.1.8072.3.2.10", "Generic trap code: 2",
                                            "Specific trap code: 0", "Version: SNMPv1", "Time ticks: 4000000000"}));
    EXPECT_EQ(lines.mid(10), QStringList({"ifIndex.2: 2", "ifDescr.2: eth1", "1.3.6.1.4.1.99.7: "}));
    EXPECT_EQ(statusText(), QStringLiteral("Status: Mail sent"));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

TEST_F(NotificationMail, TrapsWithoutAMatchingRuleSendNothing)
{
    writeRulesFile({linkDownRule, linkUpRule});
    // The status line must stay as it was, so its text is taken before the traps.
    const QString statusBefore = statusText();
    // This address and the next begin with the rule's address, so a comparison by prefix would
    // wrongly match them.
    notify(makeTrap("10.10.10.40", "2"));  // another address
    notify(makeTrap("10.10.10.44", "2"));
    notify(makeTrap("10.10.10.4", "0"));   // coldStart, rules only for linkDown and linkUp
    // With generic code 6 the key is the specific code alone, here "2", which differs from the
    // linkDown key that ends in 2.
    notify(makeTrap("10.10.10.4", "6", "2")); // enterprise-specific
    notify(makeTrap("10.10.10.4", "7"));   // no such generic code
    expectNoMailAndNoBox();
    EXPECT_EQ(statusText(), statusBefore);
}

TEST_F(NotificationMail, MissingRulesFileIsSilent)
{
    // No rules file is written in this test; that has to mean "no rule" and must not raise an
    // error box.
    notify(makeTrap("10.10.10.4", "2"));
    expectNoMailAndNoBox();
}

TEST_F(NotificationMail, TwoTrapsGiveTwoSeparateMails)
{
    writeRulesFile({linkDownRule, linkUpRule});
    TrapObject first = makeTrap("10.10.10.4", "2");
    first.mibOID = QStringList({"ifIndex.2"});
    first.mibValue = QStringList({"2"});
    // Has no variables, so its body must end after the ten fixed lines and show nothing of the
    // first trap.
    TrapObject second = makeTrap("10.10.10.4", "3");
    notify(first);
    notify(second);
    const auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 2u);
    EXPECT_EQ(bodyLines(mails[0]), expectedBody(first));
    EXPECT_EQ(bodyLines(mails[1]), expectedBody(second));
    EXPECT_EQ(bodyLines(mails[1]).size(), 10);
    EXPECT_FALSE(mails[1].body.contains("ifIndex"));
}

TEST_F(NotificationMail, UnreachableServerGivesOneErrorBoxPerTrap)
{
    // Covers two ways to fail: a refused connection, and a server whose packets vanish so that
    // only the time-out ends the attempt.
    writeRulesFile({{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", refusingAddress},
                    {"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", silentAddress}});
    const QString statusBefore = statusText();
    notify(makeTrap("10.10.10.4", "2"));
    notify(makeTrap("10.10.10.4", "2"));
    notify(makeTrap("10.10.10.5", "2"));
    // notify waits for each mail before the next trap, so the failures do not overlap and each
    // gets its own box.
    ASSERT_EQ(prompts.errors.size(), 3) << prompts.all.join('\n').toStdString();
    for (const QString& e : prompts.errors)
        EXPECT_FALSE(e.isEmpty());
    EXPECT_EQ(statusText(), statusBefore);
    EXPECT_TRUE(sink->mails().empty());
}

TEST_F(NotificationMail, TrapValuesStayBodyTextOfOneMessage)
{
    writeRulesFile({linkDownRule});
    TrapObject trap = makeTrap("10.10.10.4", "2");
    trap.mibOID = QStringList({"v1", "v2", "v3", "v4", "v5", "v6", "v7", "v8"});
    // The values hold what could be taken for SMTP or header syntax: header lines, a lone dot that
    // would end the data, commands, bare CR and LF, a long line that needs soft breaks, and text
    // outside ASCII. They stand in the order of the names above.
    trap.mibValue = QStringList({
        "a\r\nBcc: evil@x.test\r\nSubject: injected",
        ".",
        "x\r\n.\r\nMAIL FROM:<evil@x.test>\r\nRCPT TO:<evil@x.test>\r\nDATA",
        "\n.\n",
        "\n..two dots",
        "cr\ronly",
        QString(100, QLatin1Char('=')) + QStringLiteral(" trailing "),
        QStringLiteral("Grüße \u20ac \x01"),
    });
    // Gives the line ".: .", which starts with a dot without being a lone one.
    trap.mibOID << QStringLiteral(".");
    trap.mibValue << QStringLiteral(".");
    notify(trap);

    const auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail& m = mails[0];
    EXPECT_EQ(m.recipients, QStringList({"op@x.test"}));
    // The exact list shows that no value became a header of its own.
    EXPECT_EQ(headerNames(m), QStringList({"From", "To", "Subject", "Date", "MIME-Version", "Content-Type",
                                           "Content-Transfer-Encoding"}));
    EXPECT_EQ(m.headerValues("Subject"), QStringList({"[NMS] trap received"}));
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join('\n').toStdString();
    EXPECT_EQ(bodyLines(m), expectedBody(trap));
    // Every line of the message as sent ends in CR LF, and the server got lone dots back unstuffed.
    const QByteArray raw = m.raw;
    // Looks for an LF without a CR before it or a CR without an LF after it. Latin-1 maps each
    // byte to one character, so no byte is lost in the conversion.
    EXPECT_FALSE(QString::fromLatin1(raw).contains(QRegularExpression("[^\r]\n|\r[^\n]")));
    // The lone dot and the two dots must arrive as they were, neither doubled nor shortened.
    EXPECT_TRUE(raw.contains("\r\n.\r\n"));
    EXPECT_TRUE(raw.contains("\r\n..two dots\r\n"));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

TEST_F(NotificationMail, RuleMailTextsWithLineBreaksAreRefused)
{
    // Each rule has one unacceptable text: a line break in the sender, the recipient or the
    // server, and a login in front of the server.
    writeRulesFile({
        {"10.10.10.1", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test\r\nRCPT TO:<evil@x.test>", "op@x.test", sinkAddress},
        {"10.10.10.2", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test\nBcc: evil@x.test", sinkAddress},
        {"10.10.10.3", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", sinkAddress + "\r\n"},
        {"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", "user:pw@" + sinkAddress},
    });
    for (const char* host : {"10.10.10.1", "10.10.10.2", "10.10.10.3", "10.10.10.4"}) {
        // Cleared for each host, so that the count of one box belongs to this rule alone.
        prompts.clear();
        notify(makeTrap(host, "2"));
        EXPECT_EQ(prompts.errors.size(), 1) << host;
    }
    EXPECT_TRUE(sink->mails().empty());
}

// Traps sent by Net-SNMP's snmptrap through the station's own receiver.
TEST_F(NotificationMail, ReceivedTrapsAreListedAndMailedByTheirRules)
{
    writeRulesFile({linkDownRule,
                    {"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", refusingAddress}});
    // The second value has three lines, one of them a lone dot and one that looks like a Bcc
    // header.
    const std::vector<vireo::test::TrapBinding> bindings{{"1.3.6.1.2.1.2.2.1.1.2", "i", "2"},
                                                         {"1.3.6.1.2.1.2.2.1.2.2", "s", "eth1\n.\nBcc: x@x.test"}};
    // The agent address is a field of the v1 trap. The datagrams go to the loopback address, yet
    // rules and the Host line go by the agent given here.
    auto sendTrap = [&](const char* agent, int generic) {
        ASSERT_EQ(vireo::test::sendV1Trap("127.0.0.1:162", "public", "1.3.6.1.4.1.8072.3.2.10", agent, generic, 0,
                                          4242, bindings),
                  0);
    };
    TrapGrid* grid = MainForm->trapGrid;
    sendTrap("10.10.10.4", 2);
    // One listed trap makes three grid rows: traps begin at row 1 and two rows of the count are
    // not traps.
    ASSERT_TRUE(waitFor([&] { return sink->mails().size() == 1 && grid->gridRowCount() == 3; }, 10000))
        << prompts.all.join('\n').toStdString();
    const std::optional<TrapObject> listed = grid->trapAt(1);
    ASSERT_TRUE(listed);
    const ReceivedMail m = sink->mails()[0];
    EXPECT_EQ(m.recipients, QStringList({"op@x.test"}));
    EXPECT_EQ(m.headerValues("Subject"), QStringList({"[NMS] trap received"}));
    EXPECT_TRUE(m.headerValues("Bcc").isEmpty());
    EXPECT_EQ(bodyLines(m), expectedBody(*listed));
    EXPECT_EQ(bodyLines(m).value(2), QStringLiteral("Host: 10.10.10.4"));
    EXPECT_EQ(bodyLines(m).value(9), QStringLiteral("Time ticks: 4242"));
    // Ten fixed lines, one for the first variable and three for the second make 14.
    EXPECT_EQ(bodyLines(m).size(), 14);
    // The sink has the mail before the GUI thread hears of the success, so the status text needs a
    // wait of its own.
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: Mail sent"); }));

    // Not mailed: no rule for coldStart, none for the address; then two traps whose server refuses.
    sendTrap("10.10.10.4", 0);
    sendTrap("10.10.10.6", 2);
    sendTrap("10.10.10.5", 2);
    sendTrap("10.10.10.5", 2);
    // Five traps and the two other rows make 7.
    ASSERT_TRUE(waitFor([&] { return grid->gridRowCount() == 7 && prompts.errors.size() == 2; }, 10000))
        << grid->gridRowCount() << " rows; " << prompts.all.join('\n').toStdString();
    // Gives a surplus mail or box the chance to turn up before the final counts.
    processEvents();
    EXPECT_EQ(sink->mails().size(), 1u);
    EXPECT_EQ(grid->gridRowCount(), 7);
    EXPECT_EQ(prompts.errors.size(), 2);
    for (int row = 1; row <= 5; ++row)
        EXPECT_TRUE(grid->trapAt(row)) << row;
}

// A v2c linkDown inform from the device's own address (no snmpTrapAddress.0): the rule kept for that
// address matches, the inform is acknowledged and the mail carries the mapped fields.
TEST_F(NotificationMail, V2cLinkDownFromTheRulesAddressIsMailed)
{
    writeRulesFile({linkDownRule});
    TrapGrid* grid = MainForm->trapGrid;
    // With -r 0 the inform is sent once, and the tool exits with 0 only if it was acknowledged;
    // the echo puts that exit status into the output. The notification 1.3.6.1.6.3.1.1.5.3 is
    // linkDown, which maps to generic code 2.
    const std::string out = vireo::test::snmpTool(
        "snmpinform", "-v 2c -c public -r 0 -t 10 --clientaddr=10.10.10.4 127.0.0.1:162 4242 1.3.6.1.6.3.1.1.5.3 "
                      "1.3.6.1.2.1.2.2.1.1.2 i 2 1.3.6.1.2.1.2.2.1.2.2 s eth1; echo status=$?");
    EXPECT_NE(out.find("status=0"), std::string::npos) << out;
    ASSERT_TRUE(waitFor([&] { return sink->mails().size() == 1 && grid->gridRowCount() == 3; }, 10000))
        << prompts.all.join('\n').toStdString();
    const std::optional<TrapObject> listed = grid->trapAt(1);
    ASSERT_TRUE(listed);
    const QStringList lines = bodyLines(sink->mails()[0]);
    EXPECT_EQ(lines, expectedBody(*listed));
    // Ten fixed lines and two variables.
    ASSERT_EQ(lines.size(), 12);
    // The sending port is chosen by the system, so it is taken from the listed trap.
    EXPECT_EQ(lines.mid(2, 8), QStringList({"Host: 10.10.10.4", "Port: " + QString::number(listed->port),
                                            "Community string: public", "Enterprise: 1.3.6.1.6.3.1.1.5",
                                            "Generic trap code: 2", "Specific trap code: 0", "Version: SNMPv2c",
                                            "Time ticks: 4242"}));
    ASSERT_EQ(listed->mibOID.size(), 2);
    // The names are compared as the list shows them, the values as literals.
    EXPECT_EQ(lines.mid(10), QStringList({listed->mibOID[0] + ": 2", listed->mibOID[1] + ": eth1"}));
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: Mail sent"); }));

    // The same notification from another address matches no rule.
    vireo::test::snmpTool("snmptrap", "-v 2c -c public 127.0.0.1:162 4242 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2");
    // Waits for the list first: the worker could be idle simply because the trap has not arrived
    // yet.
    ASSERT_TRUE(waitFor([&] { return grid->gridRowCount() == 4; }, 10000));
    waitForMails();
    EXPECT_EQ(sink->mails().size(), 1u);
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

// The trap intake from the port to the list and the mail, under bursts.
class TrapIntakeMail : public NotificationMail {
protected:
    TrapGrid* grid() const { return MainForm->trapGrid; }
    // Two rows of the grid's count are not traps; the traps occupy rows 1 to listed().
    int listed() const { return grid()->gridRowCount() - 2; }
    // The time-stamps of the listed traps, which the bursts number in sending order.
    std::vector<int> listedTicks() const
    {
        std::vector<int> ticks;
        for (int row = 1; row <= listed(); ++row)
            ticks.push_back(grid()->trapAt(row)->timeTicks);
        return ticks;
    }
};

TEST_F(TrapIntakeMail, RowsAndMailsOfABurstKeepTheArrivalOrder)
{
    writeRulesFile({linkDownRule});
    constexpr int count = 3000;
    // The difference of two readings counts only the drops that happened during this burst.
    const long long dropsBefore = vireo::test::udpPortDrops();
    // Every tenth trap is a linkDown of 10.10.10.4, which its rule mails; the others are link ups.
    vireo::test::sendTrapBurst(count, 5000, [](int i) {
        // The running number travels as the time ticks, which identifies each trap later in the
        // list and in the mail.
        return vireo::test::v1TrapDatagram(4, i % 10 == 0 ? 2 : 3, std::uint32_t(i));
    });
    const long long dropped = vireo::test::udpPortDrops() - dropsBefore;
    // Dropped traps are taken off, so a drop fails at the check made for it below and not as a
    // time-out here.
    ASSERT_TRUE(waitFor([&] { return listed() >= count - dropped; }, 60000)) << listed() << " listed";
    ASSERT_TRUE(waitFor([] { return stationMailWorker()->idle(); }, 120000));
    processEvents();
    EXPECT_EQ(dropped, 0) << "the kernel dropped traps at the port";

    const std::vector<int> ticks = listedTicks();
    ASSERT_EQ(int(ticks.size()), count - dropped);
    // The time ticks rise with the sending order, so a sorted list means that the order was kept.
    // Equal neighbours in a sorted list would be duplicates.
    EXPECT_TRUE(std::is_sorted(ticks.begin(), ticks.end()));
    EXPECT_EQ(std::adjacent_find(ticks.begin(), ticks.end()), ticks.end()) << "a trap listed twice";
    // Derived from the listed traps rather than from the count, so it holds even if some were
    // dropped. Ticks 0, 10, 20 and so on are the linkDown traps.
    std::vector<int> mailedExpected;
    for (int t : ticks)
        if (t % 10 == 0)
            mailedExpected.push_back(t);
    std::vector<int> mailed;
    // The tenth body line reads "Time ticks: 120", for example; cutting off the label leaves the
    // number of the trap.
    for (const ReceivedMail& m : sink->mails())
        mailed.push_back(bodyLines(m).value(9).mid(QStringLiteral("Time ticks: ").size()).toInt());
    EXPECT_EQ(mailed, mailedExpected);
    EXPECT_EQ(grid()->trapAt(1)->mibOID, QStringList({"1.3.6.1.2.1.2.2.1.1.2"}));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

// An SMTP server that greets every connection and answers its EHLO, then never says another word
// (a stall before that is already ended by the connect time-out of 1000 ms).
class StalledSmtpServer {
public:
    explicit StalledSmtpServer(const QString& address)
    {
        // Close-on-exec keeps the SNMP tools that a test starts from inheriting the listening
        // socket.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        // The port on which the station's mailer connects; binding it needs the matching
        // privilege.
        a.sin_port = htons(25);
        a.sin_addr.s_addr = inet_addr(address.toLatin1().constData());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Bound and listening before the thread starts, so a client can connect as soon as the
        // constructor has returned.
        EXPECT_EQ(::listen(fd_, 16), 0);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p {fd_, POLLIN, 0};
                // The short time-out lets the loop notice stop_ even if nobody connects.
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0)
                    continue;
                // The size less one leaves out the terminating zero of the literal.
                const char greeting[] = "220 stalled.test ESMTP\r\n";
                (void)!::write(c, greeting, sizeof greeting - 1);
                std::string line;
                char ch = 0;
                pollfd q {c, POLLIN, 0};
                // Reads byte by byte up to the end of the first line. A poll that times out leaves
                // revents at 0, so nothing is read or added and stop_ is looked at again.
                while (!stop_ && line.find('\n') == std::string::npos && ::poll(&q, 1, 100) >= 0) {
                    if (q.revents && ::read(c, &ch, 1) != 1)
                        break;
                    if (q.revents)
                        line += ch;
                }
                const char hello[] = "250 stalled.test\r\n";
                (void)!::write(c, hello, sizeof hello - 1);
                // The connection stays open on purpose: closing it would end the mail at once
                // instead of letting it run into its time-out.
                connections_.push_back(c);
            }
        });
    }
    ~StalledSmtpServer()
    {
        // The thread has to end before the sockets are closed, since it fills connections_ without
        // a lock and still uses the listening socket.
        stop_ = true;
        thread_.join();
        for (int c : connections_)
            ::close(c);
        ::close(fd_);
    }

private:
    int fd_ = -1;
    // Set by the test's thread and read by the server thread, hence atomic.
    std::atomic<bool> stop_ {false};
    std::vector<int> connections_;  // the server thread's
    std::thread thread_;
};

TEST_F(TrapIntakeMail, StalledServerCostsTheTimeOutPerMailWhileTheListGrows)
{
    StalledSmtpServer stalled(stalledAddress);
    constexpr int timeoutMs = 2500;
    // Set before the first trap arrives, so that it applies to both mails.
    stationMailWorker()->setTimeoutMs(timeoutMs);
    writeRulesFile({{"10.10.10.7", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", stalledAddress}});

    auto sendTrap = [](const char* agent, int generic) {
        ASSERT_EQ(vireo::test::sendV1Trap("127.0.0.1:162", "public", "1.3.6.1.4.1.8072.3.2.10", agent, generic, 0, 7), 0);
    };
    // Started before the first trap, so the measured time covers both mails completely.
    QElapsedTimer clock;
    clock.start();
    sendTrap("10.10.10.7", 2);
    sendTrap("10.10.10.7", 2);
    // Listed at once while the first mail waits for the server.
    for (int i = 0; i < 3; ++i)
        sendTrap("10.10.10.8", 3);
    ASSERT_TRUE(waitFor([&] { return listed() == 5; }, 10000));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.all.join('\n').toStdString();
    // All five traps were listed before even the first mail could time out, so the list did not
    // wait for the mailer.
    EXPECT_LT(clock.elapsed(), timeoutMs);

    ASSERT_TRUE(waitFor([&] { return prompts.errors.size() == 2; }, 4 * timeoutMs + 10000))
        << prompts.all.join('\n').toStdString();
    // Taken once both boxes have appeared. One mail after the other needs about 5000 ms; sending
    // both at the same time would take only about half and fall below the lower bound of 4900.
    const qint64 elapsed = clock.elapsed();
    for (const QString& e : prompts.errors)
        EXPECT_TRUE(e.contains("timed out")) << e.toStdString();
    // Each mail ended by its own time-out, one after the other.
    EXPECT_GE(elapsed, 2 * timeoutMs - 100);
    EXPECT_LT(elapsed, 2 * timeoutMs + 8000);
    EXPECT_TRUE(sink->mails().empty());
}

// Informs whose rules mail to a stalled server are acknowledged at once: the acknowledgement goes
// out before the mail, and no mail waiting for its server holds back the next inform's.
TEST_F(TrapIntakeMail, InformsAreAcknowledgedWhileTheirMailsWaitForAStalledServer)
{
    StalledSmtpServer stalled(stalledAddress);
    // Longer than the 3 seconds an inform waits, so an acknowledgement held back by a mail would
    // come too late.
    constexpr int timeoutMs = 6000;
    stationMailWorker()->setTimeoutMs(timeoutMs);
    writeRulesFile({{v2cAgentAddress, "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", stalledAddress}});
    // Each inform waits half the mail's time-out for its acknowledgement, once.
    for (int i = 0; i < 2; ++i) {
        const std::string out = vireo::test::snmpTool(
            "snmpinform", "-v 2c -c public -r 0 -t 3 --clientaddr=" + v2cAgentAddress.toStdString() +
                              " 127.0.0.1:162 7 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2; echo status=$?");
        // The tool reports another status if no acknowledgement came in time. The second round
        // runs while the first mail is still waiting.
        EXPECT_NE(out.find("status=0"), std::string::npos) << i << ": " << out;
    }
    ASSERT_TRUE(waitFor([&] { return listed() == 2; }, 10000));
    // No box yet: both informs were acknowledged and listed before the first mail gave up.
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.all.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] { return prompts.errors.size() == 2; }, 4 * timeoutMs + 10000))
        << prompts.all.join('\n').toStdString();
    for (const QString& e : prompts.errors)
        EXPECT_TRUE(e.contains("timed out")) << e.toStdString();
}

// Boxes that stay open, as on a desktop, until the test lets them close: the first box waits until
// `holdFirstUntil` holds, running the GUI thread's steps meanwhile as a modal box's event loop does.
class HeldBoxes : public ScriptedPrompts {
public:
    void error(const QString& text) override
    {
        // Records the text first, so that errors.size() below already counts this box.
        ScriptedPrompts::error(text);
        ++open;
        // If a second box opened while the first runs its event loop, this function would be
        // entered again and the maximum would reach 2.
        maxOpen = std::max(maxOpen, open);
        if (errors.size() == 1) {
            // Ends the hold after 60 seconds at the latest, so a condition that never holds cannot
            // hang the test.
            QDeadlineTimer deadline(60000);
            while (!holdFirstUntil() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // What was handed over before the condition held runs while this box is still open.
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
        }
        --open;
    }
    // Has to be set before the first error, because calling an empty std::function throws.
    std::function<bool()> holdFirstUntil;
    int open = 0;
    int maxOpen = 0;
};

TEST_F(TrapIntakeMail, RefusedServerDuringABurstShowsOneBoxAtATimeWithTheCount)
{
    writeRulesFile({{"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", refusingAddress}});
    constexpr int count = 200;
    HeldBoxes boxes;
    // Holds the first box until all 200 traps are listed and the worker is idle, so the other
    // failures all happen while it is open.
    boxes.holdFirstUntil = [&] { return listed() == count && stationMailWorker()->idle(); };
    vireo::test::sendTrapBurst(count, 2000, [](int i) { return vireo::test::v1TrapDatagram(5, 2, std::uint32_t(i)); });
    // The first failure has its own box and the other 199 share the second, which is why two boxes
    // stand for 200 mails.
    ASSERT_TRUE(waitFor([&] { return boxes.errors.size() == 2 && boxes.open == 0; }, 60000))
        << boxes.all.join('\n').toStdString();
    processEvents();
    // Hands the prompts back to the fixture's object before the local one goes out of scope.
    setPrompts(&prompts);
    EXPECT_EQ(boxes.maxOpen, 1);
    ASSERT_EQ(boxes.errors.size(), 2);
    EXPECT_FALSE(boxes.errors[0].isEmpty());
    EXPECT_TRUE(boxes.errors[1].startsWith(QStringLiteral("%1 more mails failed").arg(count - 1)))
        << boxes.errors[1].toStdString();
    EXPECT_EQ(listed(), count);
}

// Covers the test button of the options sheet, which sends with the texts in its fields and needs
// no rule or trap.
class TestMail : public NotificationMail {
protected:
    void clickTest()
    {
        QTest::mouseClick(sheet->testButton, Qt::LeftButton);
        // The click only starts the mail; the wait covers the sending and the result shown
        // afterwards.
        waitForMails();
    }
};

TEST_F(TestMail, DeliversTheTestMessageToEveryRecipient)
{
    sheet->fromMailLabeledEdit->setText("nms@x.test");
    // Mixed separators, blanks and empty entries: three recipients must remain in the envelope,
    // and the To header joins them with a comma and a blank.
    sheet->toMailLabeledEdit->setText(" a@x.test, b@x.test;c@x.test ;; ");
    sheet->mailServerLabeledEdit->setText(sinkAddress);
    clickTest();
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
    const auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].from, QStringLiteral("nms@x.test"));
    EXPECT_EQ(mails[0].recipients, QStringList({"a@x.test", "b@x.test", "c@x.test"}));
    EXPECT_EQ(mails[0].headerValues("Subject"), QStringList({"[NMS]Test message!"}));
    EXPECT_EQ(mails[0].headerValues("To"), QStringList({"a@x.test, b@x.test, c@x.test"}));
    EXPECT_EQ(bodyLines(mails[0]), QStringList({"This is a test message sent from the Network Management Station."}));
    EXPECT_EQ(statusText(), QStringLiteral("Status: Test mail sent"));
}

TEST_F(TestMail, FailuresShowAnErrorBoxAndLeaveTheStatusLine)
{
    struct Case {
        const char* what;
        QString from, to, server;
    };
    // Most cases name the working sink, so it is the text itself that has to be refused; the
    // refusing server fails only on connecting.
    const Case cases[] = {
        {"CR LF in From", "nms@x.test\r\nRCPT TO:<evil@x.test>", "op@x.test", sinkAddress},
        {"LF in To", "nms@x.test", "op@x.test\nevil@x.test", sinkAddress},
        {"CR in Mail server", "nms@x.test", "op@x.test", sinkAddress + "\r"},
        {"login in Mail server", "nms@x.test", "op@x.test", "u:p@" + sinkAddress},
        {"port in Mail server", "nms@x.test", "op@x.test", sinkAddress + ":2525"},
        {"empty Mail server", "nms@x.test", "op@x.test", ""},
        {"refusing server", "nms@x.test", "op@x.test", refusingAddress},
        {"no recipient", "nms@x.test", " ; ", sinkAddress},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to any failure message from the loop.
        SCOPED_TRACE(c.what);
        // Boxes of the case before must not count towards the single one expected here.
        prompts.clear();
        const QString statusBefore = statusText();
        sheet->fromMailLabeledEdit->setText(c.from);
        sheet->toMailLabeledEdit->setText(c.to);
        sheet->mailServerLabeledEdit->setText(c.server);
        clickTest();
        EXPECT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
        EXPECT_EQ(statusText(), statusBefore);
    }
    // Checked once after the loop, as the sink collects mails over all cases.
    EXPECT_TRUE(sink->mails().empty());
}

} // namespace
