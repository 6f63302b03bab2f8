#include "NotificationTestSupport.h"
#include "SmtpSink.h"

#include "core/LabeledEdit.h"
#include "core/StationWindows.h"
#include "core/StringGrid.h"
#include "core/TMainForm.h"
#include "support/netns.h"
#include "traps/NotificationMail.h"
#include "traps/NotificationRules.h"
#include "traps/SmtpMailer.h"
#include "traps/TrapNotification.h"
#include "traps/TrapObject.h"
#include "traps/TrapOptionsSheet.h"

#include <QLocale>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

namespace {

const QString sinkAddress = QStringLiteral("10.10.10.25");
const QString refusingAddress = QStringLiteral("10.10.10.26"); // on lo, nothing listens
const QString silentAddress = QStringLiteral("10.20.0.1");     // packets vanish

const RuleRow linkDownRule{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", sinkAddress};
const RuleRow linkUpRule{"10.10.10.4", "linkUp", "1.3.6.1.2.1.11.0.3", "nms@x.test", "op@x.test", sinkAddress};

TrapObject makeTrap(const QString& host, const QString& genTrap, const QString& specTrap = QStringLiteral("0"))
{
    TrapObject t;
    t.host = host;
    t.port = 40162;
    t.enterprise = QStringLiteral("1.3.6.1.4.1.8072.3.2.10");
    t.genTrap = genTrap;
    t.specTrap = specTrap;
    t.version = 0;
    t.timeTicks = -2;
    t.community = QStringLiteral("public");
    t.arTime = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9));
    return t;
}

// Body lines as a reader sees them: line breaks inside a value start new lines.
QStringList expectedBody(const TrapObject& t)
{
    const QLocale sys = QLocale::system();
    QStringList lines{
        "Date: " + sys.toString(t.arTime.date(), QLocale::ShortFormat),
        "Time: " + sys.toString(t.arTime.time(), QLocale::LongFormat),
        "Host: " + t.host,
        "Port: " + QString::number(t.port),
        "Community string: " + t.community,
        "Enterprise: " + t.enterprise,
        "Generic trap code: " + t.genTrap,
        "Specific trap code: " + t.specTrap,
        "Version: " + QString::number(t.version),
        "Time ticks: " + QString::number(t.timeTicks),
    };
    for (qsizetype i = 0; i < t.mibOID.size(); ++i)
        lines << (t.mibOID[i] + ": " + t.mibValue[i]).split(QRegularExpression("\r\n|\r|\n"));
    return lines;
}

QStringList bodyLines(const ReceivedMail& m)
{
    QStringList lines = m.body.split(QRegularExpression("\r\n|\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList headerNames(const ReceivedMail& m)
{
    QStringList names;
    for (const auto& h : m.headers)
        names << h.first;
    return names;
}

class NotificationMail : public TrapOptionsFixture {
protected:
    static void SetUpTestSuite()
    {
        static bool networkReady = false;
        if (!networkReady) {
            vireo::test::addAddress(sinkAddress.toStdString() + "/32");
            vireo::test::addAddress(refusingAddress.toStdString() + "/32");
            vireo::test::addSilentSubnet("10.20.0.0/16");
            networkReady = true;
        }
    }
    void SetUp() override
    {
        TrapOptionsFixture::SetUp();
        sink = std::make_unique<SmtpSink>(sinkAddress);
    }
    void TearDown() override
    {
        sink.reset();
        TrapOptionsFixture::TearDown();
    }
    void notify(const TrapObject& trap) { runTrapNotification(trap); }
    void expectNoMailAndNoBox()
    {
        EXPECT_TRUE(sink->mails().empty());
        EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
    }

    std::unique_ptr<SmtpSink> sink;
};

TEST_F(NotificationMail, LinkDownTrapWithARuleIsMailedOnce)
{
    writeRulesFile({linkDownRule, linkUpRule, {"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "x", "y", "z"}});
    TrapObject trap = makeTrap("10.10.10.4", "2");
    trap.mibOID = QStringList({"ifIndex.2", "ifDescr.2", "1.3.6.1.4.1.99.7"});
    trap.mibValue = QStringList({"2", "eth1", ""});
    notify(trap);

    const auto mails = sink->mails();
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
    ASSERT_EQ(lines.size(), 13);
    EXPECT_EQ(lines.mid(2, 8), QStringList({"Host: 10.10.10.4", "Port: 40162", "Community string: public",
                                            "Enterprise: 1.3.6.1.4.1.8072.3.2.10", "Generic trap code: 2",
                                            "Specific trap code: 0", "Version: 0", "Time ticks: -2"}));
    EXPECT_EQ(lines.mid(10), QStringList({"ifIndex.2: 2", "ifDescr.2: eth1", "1.3.6.1.4.1.99.7: "}));
    EXPECT_EQ(statusText(), QStringLiteral("Status: Mail sent"));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

TEST_F(NotificationMail, TrapsWithoutAMatchingRuleSendNothing)
{
    writeRulesFile({linkDownRule, linkUpRule});
    const QString statusBefore = statusText();
    notify(makeTrap("10.10.10.40", "2"));  // another address
    notify(makeTrap("10.10.10.44", "2"));
    notify(makeTrap("10.10.10.4", "0"));   // coldStart, rules only for linkDown and linkUp
    notify(makeTrap("10.10.10.4", "6", "2")); // enterprise-specific
    notify(makeTrap("10.10.10.4", "7"));   // no such generic code
    expectNoMailAndNoBox();
    EXPECT_EQ(statusText(), statusBefore);
}

TEST_F(NotificationMail, MissingRulesFileIsSilent)
{
    notify(makeTrap("10.10.10.4", "2"));
    expectNoMailAndNoBox();
}

TEST_F(NotificationMail, TwoTrapsGiveTwoSeparateMails)
{
    writeRulesFile({linkDownRule, linkUpRule});
    TrapObject first = makeTrap("10.10.10.4", "2");
    first.mibOID = QStringList({"ifIndex.2"});
    first.mibValue = QStringList({"2"});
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
    writeRulesFile({{"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", refusingAddress},
                    {"10.10.10.5", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", silentAddress}});
    const QString statusBefore = statusText();
    notify(makeTrap("10.10.10.4", "2"));
    notify(makeTrap("10.10.10.4", "2"));
    notify(makeTrap("10.10.10.5", "2"));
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
    trap.mibOID << QStringLiteral(".");
    trap.mibValue << QStringLiteral(".");
    notify(trap);

    const auto mails = sink->mails();
    ASSERT_EQ(mails.size(), 1u);
    const ReceivedMail& m = mails[0];
    EXPECT_EQ(m.recipients, QStringList({"op@x.test"}));
    EXPECT_EQ(headerNames(m), QStringList({"From", "To", "Subject", "Date", "MIME-Version", "Content-Type",
                                           "Content-Transfer-Encoding"}));
    EXPECT_EQ(m.headerValues("Subject"), QStringList({"[NMS] trap received"}));
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join('\n').toStdString();
    EXPECT_EQ(bodyLines(m), expectedBody(trap));
    // Every line of the message as sent ends in CR LF, and the server got lone dots back unstuffed.
    const QByteArray raw = m.raw;
    EXPECT_FALSE(QString::fromLatin1(raw).contains(QRegularExpression("[^\r]\n|\r[^\n]")));
    EXPECT_TRUE(raw.contains("\r\n.\r\n"));
    EXPECT_TRUE(raw.contains("\r\n..two dots\r\n"));
    EXPECT_TRUE(prompts.all.isEmpty()) << prompts.all.join('\n').toStdString();
}

TEST_F(NotificationMail, RuleMailTextsWithLineBreaksAreRefused)
{
    writeRulesFile({
        {"10.10.10.1", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test\r\nRCPT TO:<evil@x.test>", "op@x.test", sinkAddress},
        {"10.10.10.2", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test\nBcc: evil@x.test", sinkAddress},
        {"10.10.10.3", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", sinkAddress + "\r\n"},
        {"10.10.10.4", "linkDown", "1.3.6.1.2.1.11.0.2", "nms@x.test", "op@x.test", "user:pw@" + sinkAddress},
    });
    for (const char* host : {"10.10.10.1", "10.10.10.2", "10.10.10.3", "10.10.10.4"}) {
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
    const std::vector<vireo::test::TrapBinding> bindings{{"1.3.6.1.2.1.2.2.1.1.2", "i", "2"},
                                                         {"1.3.6.1.2.1.2.2.1.2.2", "s", "eth1\n.\nBcc: x@x.test"}};
    auto sendTrap = [&](const char* agent, int generic) {
        ASSERT_EQ(vireo::test::sendV1Trap("127.0.0.1:162", "public", "1.3.6.1.4.1.8072.3.2.10", agent, generic, 0,
                                          4242, bindings),
                  0);
    };
    TStringGrid* grid = MainForm->trapGrid;
    sendTrap("10.10.10.4", 2);
    ASSERT_TRUE(waitFor([&] { return sink->mails().size() == 1; }, 10000)) << prompts.all.join('\n').toStdString();
    ASSERT_EQ(grid->gridRowCount(), 3);
    const TrapObject* listed = gridObject<TrapObject>(grid, 0, 1);
    ASSERT_NE(listed, nullptr);
    const ReceivedMail m = sink->mails()[0];
    EXPECT_EQ(m.recipients, QStringList({"op@x.test"}));
    EXPECT_EQ(m.headerValues("Subject"), QStringList({"[NMS] trap received"}));
    EXPECT_TRUE(m.headerValues("Bcc").isEmpty());
    EXPECT_EQ(bodyLines(m), expectedBody(*listed));
    EXPECT_EQ(bodyLines(m).value(2), QStringLiteral("Host: 10.10.10.4"));
    EXPECT_EQ(bodyLines(m).value(9), QStringLiteral("Time ticks: 4242"));
    EXPECT_EQ(bodyLines(m).size(), 14);
    EXPECT_TRUE(waitFor([&] { return statusText() == QStringLiteral("Status: Mail sent"); }));

    // Not mailed: no rule for coldStart, none for the address; then two traps whose server refuses.
    sendTrap("10.10.10.4", 0);
    sendTrap("10.10.10.6", 2);
    sendTrap("10.10.10.5", 2);
    sendTrap("10.10.10.5", 2);
    ASSERT_TRUE(waitFor([&] { return grid->gridRowCount() == 7 && prompts.errors.size() == 2; }, 10000))
        << grid->gridRowCount() << " rows; " << prompts.all.join('\n').toStdString();
    processEvents();
    EXPECT_EQ(sink->mails().size(), 1u);
    EXPECT_EQ(grid->gridRowCount(), 7);
    EXPECT_EQ(prompts.errors.size(), 2);
    for (int row = 1; row <= 5; ++row)
        EXPECT_NE(gridObject<TrapObject>(grid, 0, row), nullptr) << row;
}

class TestMail : public NotificationMail {
protected:
    void clickTest() { QTest::mouseClick(sheet->testButton, Qt::LeftButton); }
};

TEST_F(TestMail, DeliversTheTestMessageToEveryRecipient)
{
    sheet->fromMailLabeledEdit->setText("nms@x.test");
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
        SCOPED_TRACE(c.what);
        prompts.clear();
        const QString statusBefore = statusText();
        sheet->fromMailLabeledEdit->setText(c.from);
        sheet->toMailLabeledEdit->setText(c.to);
        sheet->mailServerLabeledEdit->setText(c.server);
        clickTest();
        EXPECT_EQ(prompts.errors.size(), 1) << prompts.all.join('\n').toStdString();
        EXPECT_EQ(statusText(), statusBefore);
    }
    EXPECT_TRUE(sink->mails().empty());
}

} // namespace
