/*
 * Runs a Python mail server as a child process and reads back the messages it stores. The two
 * processes share only a temporary folder: the constructor waits there for a ready marker, and
 * mails() parses the JSON files found there on every call. The destructor ends the child before
 * the folder is removed.
 */
#include "SmtpSink.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

QStringList ReceivedMail::headerValues(const QString& name) const
{
    // Header names match in any case, and a repeated header gives one value per occurrence, in
    // message order.
    QStringList values;
    for (const auto& [n, v] : headers)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            values << v;
    return values;
}

QStringList ReceivedMail::bodyLines() const
{
    // "a\r\nb\r\n" splits into "a", "b" and "", and the last piece is dropped. Only one is
    // dropped, so a blank line at the end of the body still shows.
    QStringList lines = body.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

SmtpSink::SmtpSink(const QString& address, int port)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder for the SMTP sink");
    // The arguments are built before fork(), leaving the child nothing to do but exec.
    const QByteArray script = QByteArray(VIREO_SOURCE_DIR) + "/tests/notification/smtp_sink.py";
    const QByteArray folder = dir_.path().toUtf8();
    const QByteArray addr = address.toUtf8();
    const QByteArray portText = QByteArray::number(port);
    pid_ = fork();
    if (pid_ == 0) {
        execl("/usr/bin/python3", "python3", script.constData(), folder.constData(), addr.constData(),
              portText.constData(), static_cast<char*>(nullptr));
        // Reached only when execl() fails; _exit() skips the exit handlers and stream flushing
        // inherited from the test process.
        _exit(127);
    }
    if (pid_ < 0)
        throw std::runtime_error("cannot start the SMTP sink");
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(dir_.filePath(QStringLiteral(".ready")))) {
        int status = 0;
        // A child that ends early is noticed at once instead of after the full ten seconds.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("the SMTP sink ended at start");
        }
        if (deadline.hasExpired())
            throw std::runtime_error("the SMTP sink did not start");
        QThread::msleep(20);
    }
}

SmtpSink::~SmtpSink()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Waiting reaps the child and ensures it has ended before dir_ is destroyed.
        waitpid(pid_, &status, 0);
    }
}

std::vector<ReceivedMail> SmtpSink::mails() const
{
    std::vector<ReceivedMail> result;
    // Sorting is by file name, so the arrival order rests on how the files are named.
    const QStringList files = QDir(dir_.path()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        QFile f(dir_.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.from = o.value(QStringLiteral("from")).toString();
        for (const QJsonValue& r : o.value(QStringLiteral("rcpt")).toArray())
            m.recipients << r.toString();
        // Base64 carries the exact message bytes through JSON, which holds only text.
        m.raw = QByteArray::fromBase64(o.value(QStringLiteral("raw")).toString().toLatin1());
        for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray())
            m.headers.emplace_back(h.toArray().at(0).toString(), h.toArray().at(1).toString());
        m.body = o.value(QStringLiteral("body")).toString();
        for (const QJsonValue& d : o.value(QStringLiteral("defects")).toArray())
            m.defects << d.toString();
        result.push_back(std::move(m));
    }
    return result;
}
