/*
 * Turns milliseconds since the epoch into a local date and time with its UTC offset and zone
 * abbreviation, then into text. The C library does the conversion under one mutex, and the result
 * carries a fixed offset, so later steps need no zone lookup. The long time text puts the stored
 * abbreviation into the locale's format before Qt sees it.
 */
#include "core/LocalTime.h"

#include <QLocale>

#include <ctime>
#include <mutex>

namespace {

std::mutex zoneMutex;

// A time format with each unquoted zone field ("t") replaced by the quoted abbreviation, so that
// formatting never asks Qt for the current zone.
QString withZone(const QString& format, const QString& zone)
{
    // A quote inside a quoted part is written twice. With zone CET, "HH:mm:ss t" becomes "HH:mm:ss
    // 'CET'".
    const QString quotedZone = QLatin1Char('\'') + QString(zone).replace(QLatin1Char('\''), QStringLiteral("''")) +
                               QLatin1Char('\'');
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        // A doubled quote flips the flag twice and leaves it as it was.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t')) {
            out += c;
            continue;
        }
        // "t" to "tttt" all name the zone.
        while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t'))
            ++i;
        out += quotedZone;
    }
    return out;
}

} // namespace

LocalTime localTime(qint64 msecsSinceEpoch)
{
    const std::time_t seconds = static_cast<std::time_t>(msecsSinceEpoch / 1000);
    std::tm parts {};
    {
        std::lock_guard lock(zoneMutex);
        // localtime_r need not read the zone settings itself, so tzset runs once before the first
        // conversion.
        static const bool zoneRead = [] {
            ::tzset();
            return true;
        }();
        (void)zoneRead;
        ::localtime_r(&seconds, &parts);
    }
    // Before 1970 the remainder can be negative: -1500 gives second -1 and -500, which goes in as
    // 0.
    const int msecs = static_cast<int>(msecsSinceEpoch % 1000);
    LocalTime t;
    t.at = QDateTime(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                     QTime(parts.tm_hour, parts.tm_min, parts.tm_sec, msecs < 0 ? 0 : msecs), Qt::OffsetFromUTC,
                     static_cast<int>(parts.tm_gmtoff));
    t.zone = parts.tm_zone ? QString::fromLocal8Bit(parts.tm_zone) : QString();
    return t;
}

LocalTime currentLocalTime()
{
    return localTime(QDateTime::currentMSecsSinceEpoch());
}

QString longTimeText(const LocalTime& time)
{
    const QLocale locale = QLocale::system();
    return locale.toString(time.at.time(), withZone(locale.timeFormat(QLocale::LongFormat), time.zone));
}

QString shortDateText(const LocalTime& time)
{
    return QLocale::system().toString(time.at.date(), QLocale::ShortFormat);
}
