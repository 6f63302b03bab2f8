/*
 * Checks how a mail is put together from its texts, without a network: splitting the recipients,
 * encoding body lines and headers, refusing line breaks, and forming the key that ties a trap to
 * its rule. The helpers of SmtpMailer are tested one by one, and composeMessage is compared byte
 * for byte with a complete message. Dates and zones are fixed where the output is compared, so the
 * result does not depend on the clock.
 */
#include "traps/NotificationMail.h"
#include "traps/SmtpMailer.h"
#include "traps/TrapObject.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(MailComposition, RecipientsSplitOnCommasAndSemicolons)
{
    // Entries are trimmed and empty ones dropped, so a text of nothing but separators gives an
    // empty list and not a list of empty addresses.
    const std::pair<QString, QStringList> cases[] = {
        {"a@x.test", {"a@x.test"}},
        {" a@x.test, b@y.test;c@z.test ", {"a@x.test", "b@y.test", "c@z.test"}},
        {"a@x.test;;, ;b@y.test,", {"a@x.test", "b@y.test"}},
        {" ; ,,", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(SmtpMailer::splitRecipients(text), expected) << text.toStdString();
}

TEST(MailComposition, QuotedPrintableLines)
{
    // A blank or tab is encoded only at the end of a line. An encoded line holds at most 76
    // characters with the "=" of the soft break: 100 letters split into 75 and 25, and 30 equal
    // signs into 25 and 5 escapes of three characters, none of them cut.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"Host: 10.1.2.3", "Host: 10.1.2.3"},
        {".", "."},
        {"a=b", "a=3Db"},
        {"end ", "end=20"},
        {"tab\t", "tab=09"},
        {"in side", "in side"},
        {"\xC3\xBC", "=C3=BC"},
        {QByteArray("\x00\x01\x7F", 3), "=00=01=7F"},
        {QByteArray(100, 'a'), QByteArray(75, 'a') + "=\r\n" + QByteArray(25, 'a')},
        {QByteArray(30, '='), QByteArray("=3D").repeated(25) + "=\r\n" + QByteArray("=3D").repeated(5)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(SmtpMailer::quotedPrintableLine(in), out) << in.toStdString();
}

TEST(MailComposition, MessageBytes)
{
    // The second body text mixes CR LF, LF and CR; each becomes one CR LF. The lone dot stays
    // single in the composed bytes.
    const MailMessage m{"mail.x.test", "nms@x.test", "a@x.test; b@x.test", "[NMS] trap received",
                        {"Host: 10.1.2.3", "v: a\r\nb\nc\rd", "x=y", "."}};
    // The offset is -19800 seconds, five and a half hours west, which the header writes as -0530.
    const QDateTime date(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone(-5 * 3600 - 1800));
    EXPECT_EQ(SmtpMailer::composeMessage(m, date),
              QByteArray("From: nms@x.test\r\n"
                         "To: a@x.test, b@x.test\r\n"
                         "Subject: [NMS] trap received\r\n"
                         "Date: Tue, 05 Mar 2024 07:08:09 -0530\r\n"
                         "MIME-Version: 1.0\r\n"
                         "Content-Type: text/plain; charset=UTF-8\r\n"
                         "Content-Transfer-Encoding: quoted-printable\r\n"
                         "\r\n"
                         "Host: 10.1.2.3\r\n"
                         "v: a\r\nb\r\nc\r\nd\r\n"
                         "x=3Dy\r\n"
                         ".\r\n"));
}

// Names and subjects of non-ASCII text go into the headers as RFC 2047 encoded words; the envelope
// takes the bare addresses.
TEST(MailComposition, NonAsciiHeaderTextsAreEncodedWords)
{
    const MailMessage m{"mail.x.test", QStringLiteral("J\u00F6rg M\u00FCller <nms@x.test>"),
                        QStringLiteral("\u00C4rger <a@x.test>; b@x.test"), QStringLiteral("Trap f\u00FCr Ger\u00E4t"), {"x"}};
    const QDateTime date(QDate(2024, 3, 5), QTime(7, 8, 9), QTimeZone(0));
    const QByteArray message = SmtpMailer::composeMessage(m, date);
    EXPECT_TRUE(message.startsWith("From: =?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <nms@x.test>\r\n"
                                   "To: =?UTF-8?B?w4RyZ2Vy?= <a@x.test>, b@x.test\r\n"
                                   "Subject: =?UTF-8?B?VHJhcCBmw7xyIEdlcsOkdA==?=\r\n"))
        << message.toStdString();
    // char may be signed, and a byte from 0x80 up would then be negative and pass the comparison;
    // the cast prevents that.
    const bool ascii = std::all_of(message.begin(), message.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    EXPECT_TRUE(ascii);
    // The envelope takes what stands between the angle brackets, or the trimmed text if there are
    // none.
    EXPECT_EQ(SmtpMailer::envelopeAddress(m.from), QByteArray("nms@x.test"));
    EXPECT_EQ(SmtpMailer::envelopeAddress(QStringLiteral(" b@x.test ")), QByteArray("b@x.test"));
    // Pure ASCII stays readable and is not turned into encoded words.
    EXPECT_EQ(SmtpMailer::headerAddress(QStringLiteral("Ops <ops@x.test>")), QByteArray("Ops <ops@x.test>"));
    EXPECT_EQ(SmtpMailer::encodedWords(QStringLiteral("[NMS] trap received")), QByteArray("[NMS] trap received"));

    // A long text: words of at most 75 characters, folded apart, each of whole characters.
    const QString name = QStringLiteral("\u00DCberm\u00E4\u00DFig lange Namen \u00FCber f\u00FCnfundvierzig "
                                        "Bytes hinaus \U0001F600");
    const QByteArray words = SmtpMailer::encodedWords(name);
    QByteArray joined;
    for (const QByteArray& word : words.split('\n')) {
        // Splitting at LF leaves the CR and the blank of the folding on the pieces; trimming
        // removes both.
        const QByteArray w = word.trimmed();
        ASSERT_TRUE(w.startsWith("=?UTF-8?B?") && w.endsWith("?=")) << w.toStdString();
        EXPECT_LE(w.size(), 75);
        // The prefix "=?UTF-8?B?" has 10 characters and the "?=" at the end 2, hence 10 and size -
        // 12.
        const QByteArray decoded = QByteArray::fromBase64(w.mid(10, w.size() - 12));
        // A character cut between two words would decode to a replacement character and no longer
        // give the same bytes.
        EXPECT_TRUE(QString::fromUtf8(decoded).toUtf8() == decoded) << w.toStdString();
        joined += decoded;
    }
    // Makes sure that the text was folded at all, as the loop would also accept one single word.
    EXPECT_GT(words.count('\n'), 0);
    EXPECT_EQ(QString::fromUtf8(joined), name);
}

TEST(MailComposition, AddressesWithLineBreaksAreRefused)
{
    const QDateTime date = currentLocalTime().at;
    // The sender, the recipient and the server carry a line break in turn, with the other texts
    // left plain.
    for (const MailMessage& m : {MailMessage{"h", "a@x\r\n", "b@x", "s", {}}, MailMessage{"h", "a@x", "b@x\n", "s", {}},
                                 MailMessage{"h\r", "a@x", "b@x", "s", {}}})
        EXPECT_THROW(SmtpMailer::composeMessage(m, date), std::runtime_error);
}

TEST(MailComposition, RuleKeyOfATrap)
{
    // Generic codes 0 to 5 are appended to the fixed prefix and the specific code is ignored, as
    // the 9 below shows.
    EXPECT_EQ(trapRuleKey("0", "0"), QStringLiteral("1.3.6.1.2.1.11.0.0"));
    EXPECT_EQ(trapRuleKey("2", "0"), QStringLiteral("1.3.6.1.2.1.11.0.2"));
    EXPECT_EQ(trapRuleKey("5", "9"), QStringLiteral("1.3.6.1.2.1.11.0.5"));
    // Generic code 6 means enterprise-specific, so the specific code alone is the key.
    EXPECT_EQ(trapRuleKey("6", "17"), QStringLiteral("17"));
}

} // namespace
