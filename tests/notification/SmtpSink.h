#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>
#include <vector>

// One message as the SMTP sink received it.
struct ReceivedMail {
    QString from;
    QStringList recipients;
    QByteArray raw;                               // the message after SMTP dot-unstuffing
    std::vector<std::pair<QString, QString>> headers;
    QString body;                                 // decoded text body
    QStringList defects;                          // what the mail parser found wrong

    QStringList headerValues(const QString& name) const;
    QStringList bodyLines() const;                // body split on CR LF, without the last empty piece
};

// A real SMTP server (Python's aiosmtpd) on address:port of the test's network namespace, saving
// every accepted message to a folder of its own.
class SmtpSink {
public:
    SmtpSink(const QString& address, int port = 25);
    ~SmtpSink();
    SmtpSink(const SmtpSink&) = delete;
    SmtpSink& operator=(const SmtpSink&) = delete;

    // Messages received so far, in arrival order.
    std::vector<ReceivedMail> mails() const;

private:
    QTemporaryDir dir_;
    int pid_ = -1;
};
