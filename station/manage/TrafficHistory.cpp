/*
 * Keeps a sliding window of traffic samples and turns it into figures, text and axis marks.
 * Samples enter through add, which also drops the old ones; the summary, the axis maximum and the
 * CSV then read the same deque and skip the values of breaks. The free functions below hold no
 * state: rate texts share one rounding rule, so the unit chosen and the digits printed agree.
 */
#include "manage/TrafficHistory.h"

#include "core/LocalTime.h"

#include <QLocale>
#include <QTime>

#include <algorithm>
#include <array>

int TrafficHistory::add(const TrafficPoint& point)
{
    if (point.step == RateStep::Same)
        return 0;
    points_.push_back(point);
    int gone = 0;
    // The point just added is never older than its own limit, so the loop stops before the deque
    // is empty. A point exactly an hour old stays.
    while (points_.front().atMs < point.atMs - keptMs) {
        points_.pop_front();
        ++gone;
    }
    return gone;
}

TrafficHistory::Summary TrafficHistory::summary(Quantity q) const
{
    Summary s;
    if (!points_.empty() && points_.back().isRate())
        s.current = points_.back().values[q];
    double weighted = 0, seconds = 0;
    for (const TrafficPoint& p : points_) {
        if (!p.isRate())
            continue;
        // Weighted by time, since samples may cover unequal spans: 100 over 10 s and 400 over 5 s
        // average 3000 / 15 = 200, not 250.
        weighted += p.values[q] * p.seconds;
        seconds += p.seconds;
        s.maximum = std::max(s.maximum.value_or(p.values[q]), p.values[q]);
    }
    if (seconds > 0)
        s.average = weighted / seconds;
    return s;
}

double TrafficHistory::largestBitRate() const
{
    double largest = 0;
    for (const TrafficPoint& p : points_)
        if (p.isRate())
            largest = std::max({largest, p.values[InBits], p.values[OutBits]});
    return largest;
}

QString TrafficHistory::csv() const
{
    QString text = QStringLiteral("time,in bit/s,out bit/s,in errors/s,out errors/s,in discards/s,out discards/s\r\n");
    for (const TrafficPoint& p : points_) {
        text += localTime(p.atMs).at.toString(Qt::ISODate);
        for (int q = 0; q < quantityCount; ++q) {
            text += QLatin1Char(',');
            // A break still writes its commas, so each row keeps seven columns.
            if (p.isRate())
                text += QString::number(p.values[q], 'f', 3);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

namespace {

// The decimals that give three significant digits; none for nothing at all.
int decimalsFor(double value)
{
    return value == 0 || value >= 100 ? 0 : value < 10 ? 2 : 1;
}

// Rounded as it will be shown.
double shown(double value)
{
    return QString::number(value, 'f', decimalsFor(value)).toDouble();
}

QString threeDigits(double value)
{
    return QLocale::system().toString(value, 'f', decimalsFor(value));
}

} // namespace

RateUnit rateUnitFor(double bitsPerSecond)
{
    static const std::array<const char*, 4> names = {"bit/s", "kbit/s", "Mbit/s", "Gbit/s"};
    double divisor = 1;
    std::size_t i = 0;
    // Compares the rounded value: 999.6 bit/s would print as 1000, so it moves up and reads 1.00
    // kbit/s.
    while (i + 1 < names.size() && shown(bitsPerSecond / divisor) >= 1000) {
        divisor *= 1000;
        ++i;
    }
    return {divisor, QString::fromLatin1(names[i])};
}

QString rateText(double bitsPerSecond)
{
    const RateUnit unit = rateUnitFor(bitsPerSecond);
    return threeDigits(bitsPerSecond / unit.divisor) + QLatin1Char(' ') + unit.name;
}

QString perSecondText(double perSecond)
{
    return threeDigits(perSecond) + QStringLiteral("/s");
}

QString wrapWarning(std::uint32_t speed, int intervalSeconds)
{
    const double bits = speed ? speed : 1e9;
    // 2^32 octets at the full speed.
    const double wrapSeconds = 4294967296.0 * 8 / bits;
    // At 1 Gbit/s a wrap takes about 34.4 s: a 30 s interval gives no warning, 60 s does.
    if (intervalSeconds <= wrapSeconds)
        return QString();
    return QStringLiteral("At %1 a 32-bit octet counter wraps every %2 s: with a sample every %3 s the rates may read low.")
        .arg(rateText(bits), QString::number(int(wrapSeconds)), QString::number(intervalSeconds));
}

std::vector<TimeMark> timeMarks(qint64 fromMs, qint64 toMs, int utcOffsetSeconds)
{
    std::vector<TimeMark> marks;
    if (toMs < fromMs)
        return marks;
    static const std::array<qint64, 8> steps = {5, 10, 15, 30, 60, 120, 300, 600};
    qint64 step = steps.back();
    // The finest step that fits wins: 5 minutes gives 10 steps of 30 s, too many, then 5 of 60 s.
    // Longer spans than the table foresees keep 600 s.
    for (qint64 s : steps)
        if ((toMs - fromMs) / (s * 1000) <= 8) {
            step = s;
            break;
        }
    const qint64 stepMs = step * 1000;
    const qint64 offsetMs = qint64(utcOffsetSeconds) * 1000;
    const qint64 localFrom = fromMs + offsetMs;
    // The first round local time at or after the start.
    qint64 local = (localFrom / stepMs) * stepMs;
    // The division rounds down for positive times, which may land before the start.
    if (local < localFrom)
        local += stepMs;
    const QString format = step < 60 ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
    for (; local <= toMs + offsetMs; local += stepMs) {
        // The second modulo keeps times before 1970 from giving a negative second of day.
        const int ofDay = int(((local / 1000) % 86400 + 86400) % 86400);
        marks.push_back({local - offsetMs, QTime(0, 0).addSecs(ofDay).toString(format)});
    }
    return marks;
}
