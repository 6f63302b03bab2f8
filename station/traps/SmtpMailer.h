#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>

// One plain-text mail: envelope, headers and body lines.
struct MailMessage {
    QString host;       // SMTP server host name or address (port 25)
    QString from;       // sender address
    QString recipients; // one or more addresses separated by commas or semicolons
    QString subject;
    QStringList body;   // body lines; line breaks inside a line start new body lines
};

// Sends mails over SMTP with libcurl: port 25, no login, a connect time-out of 1000 ms and an
// overall time-out per mail, one connection per mail, closed after it. It waits on the network, so
// the station sends only from its mail worker (MailWorker). Failures throw std::runtime_error with
// the error's text.
class SmtpMailer {
public:
    static constexpr int port = 25;
    static constexpr int connectTimeoutMs = 1000;
    static constexpr int overallTimeoutMs = 10000;

    // Sends one mail within timeoutMs; a set `cancel` ends the transfer within about a second.
    void send(const MailMessage& message, int timeoutMs = overallTimeoutMs,
              const std::atomic<bool>* cancel = nullptr) const;

    // The recipient addresses of a To text: split on commas and semicolons, trimmed, empty
    // entries dropped.
    static QStringList splitRecipients(const QString& recipients);

    // The message as it goes to the server (before the SMTP dot-stuffing, which libcurl does):
    // From, To, Subject, Date and MIME headers, then the body as quoted-printable UTF-8 text,
    // every line ended by CR LF. Names and a subject of non-ASCII text go as RFC 2047 encoded words.
    // Throws when an address contains a line break.
    static QByteArray composeMessage(const MailMessage& message, const QDateTime& date);

    // A header text: as it is when ASCII, else RFC 2047 encoded words ("=?UTF-8?B?...?=") folded
    // onto continuation lines.
    static QByteArray encodedWords(const QString& text);
    // An address as a header shows it: "Name <addr>" with the name as encodedWords, a bare address
    // as it stands.
    static QByteArray headerAddress(const QString& address);
    // The address the SMTP envelope takes: the one inside "Name <addr>", or the text itself.
    static QByteArray envelopeAddress(const QString& address);

    // Quoted-printable form of one body line (soft breaks keep encoded lines within 76 characters).
    static QByteArray quotedPrintableLine(const QByteArray& utf8);
};
