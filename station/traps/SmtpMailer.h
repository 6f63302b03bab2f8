#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

// One plain-text mail: envelope, headers and body lines.
struct MailMessage {
    QString host;       // SMTP server host name or address (port 25)
    QString from;       // sender address
    QString recipients; // one or more addresses separated by commas or semicolons
    QString subject;
    QStringList body;   // body lines; line breaks inside a line start new body lines
};

// Sends mails over SMTP with libcurl: port 25, no login, a connect time-out of 1000 ms, one
// connection per mail, closed after it. GUI thread only, like every other user of the mail
// settings. Failures throw std::runtime_error with the error's text.
class SmtpMailer {
public:
    static constexpr int port = 25;
    static constexpr int connectTimeoutMs = 1000;

    void send(const MailMessage& message) const;

    // The recipient addresses of a To text: split on commas and semicolons, trimmed, empty
    // entries dropped.
    static QStringList splitRecipients(const QString& recipients);

    // The message as it goes to the server (before the SMTP dot-stuffing, which libcurl does):
    // From, To, Subject, Date and MIME headers, then the body as quoted-printable UTF-8 text,
    // every line ended by CR LF. Throws when an address contains a line break.
    static QByteArray composeMessage(const MailMessage& message, const QDateTime& date);

    // Quoted-printable form of one body line (soft breaks keep encoded lines within 76 characters).
    static QByteArray quotedPrintableLine(const QByteArray& utf8);
};

// The station's one mail client, shared by the test mail and the notification mail.
const SmtpMailer& stationMailer();
