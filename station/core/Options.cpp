/*
 * Reads and writes the options file, one value per line: polling interval, SNMP timeout, ICMP
 * timeout, graph interval. loadOptions sets the shared option variables and falls back to defaults
 * when the file is absent or cannot be read. writeOptions only writes the texts it is given; the
 * variables do not change until the next load.
 */
#include "core/Options.h"

#include "core/IntConvert.h"
#include "core/Prompts.h"
#include "core/Settings.h"

#include <QFile>
#include <stdexcept>

namespace Options {

QStringList readLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()).toStdString());
    QStringList lines;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        // The line feed must go first, or the carriage return of a "\r\n" ending would not be
        // last.
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromUtf8(line);
    }
    // A read error can also end the loop, so it is told apart from a normal end here.
    if (file.error() != QFile::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    return lines;
}

std::optional<int> graphIntervalOf(const QString& text)
{
    int seconds = 0;
    if (!tryStrToInt(text, seconds) || seconds < 1)
        return std::nullopt;
    return seconds;
}

void loadOptions()
{
    // Set before anything can fail, so both the early return and the catch leave it at its
    // default.
    graphInterval = defaultGraphInterval;
    if (!QFile::exists(fileName)) {
        pollingInterval = defaultPollingInterval;
        SNMPtimeout = defaultSNMPtimeout;
        ICMPtimeout = defaultICMPtimeout;
        return;
    }
    try {
        const QStringList lines = readLines(fileName);
        // value() gives an empty string for a line that is not there. All three numbers are
        // converted before the first is assigned.
        const int values[3] = {strToInt(lines.value(0)), strToInt(lines.value(1)), strToInt(lines.value(2))};
        pollingInterval = values[0];
        SNMPtimeout = values[1];
        ICMPtimeout = values[2];
        // A file with only three lines, or a fourth that is no number or below 1, keeps the other
        // values and takes the default here.
        graphInterval = graphIntervalOf(lines.value(3)).value_or(defaultGraphInterval);
    } catch (const std::exception& e) {
        prompts().error(QString::fromStdString(e.what()));
        pollingInterval = defaultPollingInterval;
        SNMPtimeout = defaultSNMPtimeout;
        ICMPtimeout = defaultICMPtimeout;
    }
}

void writeOptions(const QString& polling, const QString& snmp, const QString& icmp, const QString& graph)
{
    // NewOnly refuses an existing file, so the old one has to go first.
    QFile::remove(fileName);
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
    // The empty last element ends the fourth line with a line break too.
    const QByteArray content = QStringList {polling, snmp, icmp, graph, QString()}.join(QStringLiteral("\r\n")).toUtf8();
    // Flushing brings a failed write to light here, while it can still be reported.
    if (file.write(content) != content.size() || !file.flush())
        throw std::runtime_error(file.errorString().toStdString());
    file.close();
}

} // namespace Options
