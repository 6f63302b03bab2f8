/*
 * Builds a plain-text mail and hands it to an SMTP server through libcurl in one blocking call.
 * send first has composeMessage check the addresses and build headers and encoded body in memory,
 * then sets up host and envelope; during the transfer libcurl pulls the bytes through readUpload
 * and polls cancelTransfer. Headers and envelope are made separately from the same address texts,
 * by headerAddress and envelopeAddress. A failure leaves as an exception, and the unique_ptr
 * owners release the curl objects on the way out.
 */
#include "traps/SmtpMailer.h"

#include "core/LocalTime.h"

#include <QLocale>
#include <QRegularExpression>
#include <curl/curl.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace {

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

bool hasLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Addresses and the server name go into SMTP commands and headers as they stand, so a line break
// there could add a command or a header: such texts are refused.
void checkSingleLine(const MailMessage& m)
{
    if (hasLineBreak(m.from))
        throw failure(QStringLiteral("The sender address must not contain a line break"));
    if (hasLineBreak(m.recipients))
        throw failure(QStringLiteral("The recipient addresses must not contain a line break"));
    if (hasLineBreak(m.host))
        throw failure(QStringLiteral("The mail server name must not contain a line break"));
}

// RFC 5322 date in English whatever the system's language.
QByteArray mailDate(const QDateTime& date)
{
    const QLocale c = QLocale::c();
    // In minutes, with the sign written apart from the digits: an offset of -12600 seconds is -210
    // minutes and gives "-0330".
    const int offset = date.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(date, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")) + zone).toUtf8();
}

struct CurlDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct Upload {
    const QByteArray* data;
    qsizetype pos = 0;
};

size_t readUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* up = static_cast<Upload*>(user);
    // Hands over no more than the buffer holds and no more than is left: 20000 bytes with a buffer
    // of 16384 go as 16384, then 3616. A return of 0 means the end of the data.
    const qsizetype n = std::min<qsizetype>(qsizetype(size * count), up->data->size() - up->pos);
    std::memcpy(buffer, up->data->constData() + up->pos, size_t(n));
    up->pos += n;
    return size_t(n);
}

// Ends the transfer once the caller asks to stop (libcurl asks at least once a second).
int cancelTransfer(void* cancel, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancel)->load() ? 1 : 0;
}

// Server replies are not shown anywhere.
size_t discardReply(char*, size_t size, size_t count, void*)
{
    return size * count;
}

void initCurlOnce()
{
    // A function-local static runs its initialiser once even when several threads arrive together.
    // A failed result is kept too, so later sends throw here without another attempt.
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!done)
        throw failure(QStringLiteral("The mail library could not be initialised"));
}

} // namespace

QStringList SmtpMailer::splitRecipients(const QString& recipients)
{
    QStringList result;
    for (const QString& part : recipients.split(QRegularExpression(QStringLiteral("[,;]")))) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            result << address;
    }
    return result;
}

QByteArray SmtpMailer::quotedPrintableLine(const QByteArray& utf8)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    int lineLength = 0;
    // A piece goes in whole, so an escape such as "=C3" is never cut by a soft break. With 73
    // characters on the line, three more would make 76, so the break comes first and its "=" is
    // the 74th character.
    auto put = [&](const QByteArray& piece) {
        // A soft break ("=" at the end of an encoded line) keeps each line within 76 characters.
        if (lineLength + piece.size() > 75) {
            out += "=\r\n";
            lineLength = 0;
        }
        out += piece;
        lineLength += int(piece.size());
    };
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool last = i + 1 == utf8.size();
        // A space or tab at the end of the line is escaped ("=20", "=09") because mail transport
        // may strip trailing white space; "=" is escaped because it starts an escape itself.
        const bool plain = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last);
        if (plain)
            put(QByteArray(1, char(c)));
        else
        {
            const char escaped[3] = {'=', hex[c >> 4], hex[c & 15]};
            put(QByteArray(escaped, 3));
        }
    }
    return out;
}

QByteArray SmtpMailer::encodedWords(const QString& text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return text.toLatin1();
    // Each encoded word holds whole characters, at most 45 bytes of them: 60 characters of base64,
    // 72 with "=?UTF-8?B?" and "?=", within the 75 that RFC 2047 allows. Words are folded apart.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        // Readers drop the white space between neighbouring encoded words, so the fold adds no
        // blank to the decoded text.
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is taken as one character, since its halves converted separately would
        // not give valid UTF-8; the step at the end of the loop then passes over the second half.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, n).toUtf8();
        // Flushed before adding, so no character is split between two words: after 22 two-byte
        // characters (44 bytes) the next would make 46 and starts a new word.
        if (chunk.size() + character.size() > 45)
            flush();
        chunk += character;
        i += n - 1;
    }
    flush();
    return out;
}

QByteArray SmtpMailer::headerAddress(const QString& address)
{
    const QString text = address.trimmed();
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    if (open <= 0 || !text.endsWith(QLatin1Char('>')))
        return text.toUtf8();
    const QString name = text.left(open).trimmed();
    return (name.isEmpty() ? QByteArray() : encodedWords(name) + ' ') + text.mid(open).toUtf8();
}

QByteArray SmtpMailer::envelopeAddress(const QString& address)
{
    const QString text = address.trimmed();
    const qsizetype open = text.lastIndexOf(QLatin1Char('<'));
    if (open < 0 || !text.endsWith(QLatin1Char('>')))
        return text.toUtf8();
    return text.mid(open + 1, text.size() - open - 2).trimmed().toUtf8();
}

QByteArray SmtpMailer::composeMessage(const MailMessage& m, const QDateTime& date)
{
    checkSingleLine(m);
    QByteArray out;
    out += "From: " + headerAddress(m.from) + "\r\n";
    QList<QByteArray> to;
    for (const QString& address : splitRecipients(m.recipients))
        to << headerAddress(address);
    out += "To: " + to.join(", ") + "\r\n";
    out += "Subject: " + encodedWords(m.subject) + "\r\n";
    out += "Date: " + mailDate(date) + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    out += "\r\n";
    // Any line break inside a line (CR LF, CR or LF) starts a new body line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // The pattern tries CR LF first, so that pair counts as one break. An empty line splits into
    // one empty part and still gets its own CR LF, which keeps blank lines in the mail.
    for (const QString& line : m.body)
        for (const QString& part : line.split(lineBreak))
            out += quotedPrintableLine(part.toUtf8()) + "\r\n";
    return out;
}

void SmtpMailer::send(const MailMessage& m, int timeoutMs, const std::atomic<bool>* cancel) const
{
    const QByteArray message = composeMessage(m, currentLocalTime().at);
    initCurlOnce();

    // The host goes in as a host part only, so a server text can never bring a login, a port
    // or a path into the address.
    std::unique_ptr<CURLU, CurlDeleter> url(curl_url());
    const QByteArray host = m.host.toUtf8();
    if (!url || curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(port).constData(), 0) != CURLUE_OK)
        throw failure(QStringLiteral("The mail server address could not be built"));
    // As a C string the name would end at an embedded NUL and a shortened host would be used, so
    // such a name is refused before libcurl sees it.
    if (host.contains('\0') || curl_url_set(url.get(), CURLUPART_HOST, host.constData(), 0) != CURLUE_OK)
        throw failure(QStringLiteral("Invalid mail server name: \"%1\"").arg(m.host));

    // Without a recipient libcurl would not send a mail at all but report success.
    const QStringList addresses = splitRecipients(m.recipients);
    if (addresses.isEmpty())
        throw failure(QStringLiteral("No recipient address given"));
    std::unique_ptr<curl_slist, CurlDeleter> recipients;
    for (const QString& address : addresses) {
        curl_slist* next = curl_slist_append(recipients.get(), envelopeAddress(address).constData());
        if (!next)
            throw failure(QStringLiteral("Out of memory"));
        // next already includes the old nodes, so ownership is given up first; reset alone would
        // free them while the new list still uses them.
        recipients.release();
        recipients.reset(next);
    }

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw failure(QStringLiteral("The mail library could not be initialised"));
    char errorText[CURL_ERROR_SIZE] = {};
    Upload upload{&message};
    const QByteArray from = envelopeAddress(m.from);
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    // Keeps libcurl from using signals for its time-outs, which do not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    // Connection, dialogue and data together: a server that accepts and then stalls costs no more.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    if (cancel) {
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, cancelTransfer);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(cancel));
    }
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
    // libcurl keeps a pointer to this list instead of copying it, so recipients must live until
    // the transfer is over.
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, readUpload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discardReply);
    const CURLcode rc = curl_easy_perform(h);
    // The buffer stays empty when libcurl has no detail to give; the general text for the result
    // code is used then.
    if (rc != CURLE_OK)
        throw failure(QString::fromUtf8(errorText[0] ? errorText : curl_easy_strerror(rc)));
}
