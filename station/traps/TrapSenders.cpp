/*
 * Turns the engine's sender timings into text lines and back, with strict checks on the way in.
 * Saving stamps all lines with a single clock reading; loading uses that stamp to work out how far
 * each sender's clock has run since. The whole file is decoded before the engine gets any of it.
 */
#include "traps/TrapSenders.h"

#include "core/PrivateFile.h"
#include "protocol/SnmpV3Message.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <algorithm>
#include <cctype>
#include <limits>
#include <stdexcept>

namespace TrapSenders {

namespace {

constexpr qint64 maxValue = 2147483647;

// Comparing with the number printed again accepts one spelling only: "7" passes, while "007" and
// "+7" parse but are refused. `out` is written even when the result is false.
bool readNumber(const QByteArray& field, qint64 low, qint64 high, qint64& out)
{
    bool ok = false;
    out = field.toLongLong(&ok);
    return ok && out >= low && out <= high && field == QByteArray::number(out);
}

// The limits are in bytes, hence twice as many digits. Digits are checked one by one because
// fromHex() silently skips other characters and would yield a shorter ID.
bool readEngineId(const QByteArray& field, std::string& out)
{
    if (field.size() % 2 != 0 || field.size() < 2 * qsizetype(minEngineIdLength) ||
        field.size() > 2 * qsizetype(maxEngineIdLength))
        return false;
    for (const char c : field)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    out = QByteArray::fromHex(field).toStdString();
    return true;
}

} // namespace

QByteArray encode(const std::vector<SenderTiming>& senders, qint64 writtenAt)
{
    QByteArray out;
    for (const SenderTiming& s : senders) {
        out += QByteArray::fromStdString(s.engineId).toHex() + ' ' + QByteArray::number(s.boots) + ' ' +
            QByteArray::number(s.time) + ' ' + QByteArray::number(s.latestReceivedTime) + ' ' +
            QByteArray::number(writtenAt) + "\r\n";
    }
    return out;
}

std::vector<SenderTiming> decode(const QByteArray& content, qint64 now)
{
    std::vector<SenderTiming> senders;
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Splitting at the line feed leaves the carriage return, and an empty piece after the last
        // line. Empty lines are skipped but counted, so the number in the error matches the file.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        SenderTiming s;
        qint64 boots = 0, time = 0, latest = 0, written = 0;
        if (f.size() != 5 || !readEngineId(f[0], s.engineId) || !readNumber(f[1], 0, maxValue, boots) ||
            !readNumber(f[2], 0, maxValue, time) || !readNumber(f[3], 0, maxValue, latest) ||
            !readNumber(f[4], 0, std::numeric_limits<qint64>::max(), written))
            throw std::runtime_error(QStringLiteral("line %1 is damaged").arg(i + 1).toStdString());
        s.boots = static_cast<std::int32_t>(boots);
        // With time 100 written at 1000, reading at 1060 gives 160, and reading at 990 leaves 100.
        // The cap keeps the sum within 32 bits.
        s.time = static_cast<std::int32_t>(std::min(maxValue, time + std::max<qint64>(0, now - written)));
        // Not moved on: it records a time that was received, and that does not change while the
        // station is down.
        s.latestReceivedTime = static_cast<std::int32_t>(latest);
        senders.push_back(std::move(s));
    }
    return senders;
}

void load(UsmReceiver& engine, const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("The SNMPv3 trap senders' times cannot be read from %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
    try {
        // decode() throws before restoreSenders() is entered, so a damaged line leaves the engine
        // as it was.
        engine.restoreSenders(decode(file.readAll(), QDateTime::currentSecsSinceEpoch()));
    } catch (const std::exception& e) {
        throw std::runtime_error(QStringLiteral("The SNMPv3 trap senders' times cannot be read from %1: %2")
                                     .arg(path, QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

void save(const UsmReceiver& engine, const QString& path)
{
    makePrivateFolder(QFileInfo(path).path());
    replaceFile(path, encode(engine.senders(), QDateTime::currentSecsSinceEpoch()), 0600);
}

} // namespace TrapSenders
