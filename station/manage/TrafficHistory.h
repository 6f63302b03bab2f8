#pragma once

// The last hour of an interface graph: its points and gaps in arrival order, the current, average
// and maximum of each quantity, the texts of rates in readable units, the CSV export and the marks
// of the time axis. Qt Core only, so all of it is tested without a window.

#include "manage/TrafficRates.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

// One sample as the graph keeps it: a point (RateStep::Rate) or a break in the curve.
struct TrafficPoint {
    qint64 atMs = 0; // when the answer came (or should have), milliseconds since the epoch
    RateStep step = RateStep::Start;
    RateValues values {}; // with RateStep::Rate
    double seconds = 0;   // the agent's time the rates cover, with RateStep::Rate
    bool isRate() const { return step == RateStep::Rate; }
};

class TrafficHistory {
public:
    static constexpr qint64 keptMs = 3600 * 1000;

    // Adds a sample (a RateStep::Same carries nothing and is not kept) and lets go of those more than
    // an hour older than it; returns how many went.
    int add(const TrafficPoint& point);
    const std::deque<TrafficPoint>& points() const { return points_; }

    struct Summary {
        std::optional<double> current; // the last sample's value; none when it is a break
        std::optional<double> average; // over the time the kept points cover
        std::optional<double> maximum;
    };
    Summary summary(Quantity q) const;
    // The largest inbound or outbound rate kept (0 with none).
    double largestBitRate() const;

    // "time,in bit/s,out bit/s,in errors/s,out errors/s,in discards/s,out discards/s" and a line per
    // sample kept: its local time with the offset from UTC, and the values of a point or empty
    // fields for a break. CRLF line ends, '.' as the decimal point.
    QString csv() const;

private:
    std::deque<TrafficPoint> points_;
};

// A unit for bit rates: bit/s, kbit/s, Mbit/s or Gbit/s (steps of 1000), the one in which `bits`
// reads between 1 and 1000 (bit/s below that, Gbit/s above).
struct RateUnit {
    double divisor;
    QString name;
};
RateUnit rateUnitFor(double bitsPerSecond);

// "12.3 Mbit/s": three significant digits in the value's own unit, with the system's decimal point.
QString rateText(double bitsPerSecond);
// "0.25/s" for errors and discards.
QString perSecondText(double perSecond);

// The warning a graph of 32-bit octet counters shows when, at the interface's speed (bit/s; 0 when
// the agent does not know it, taken as 1 Gbit/s), a counter can wrap more than once between two
// samples; empty when it cannot.
QString wrapWarning(std::uint32_t speed, int intervalSeconds);

// The labelled marks of a time axis from `fromMs` to `toMs`: on round local times (every 5 s up to
// every 10 min, about four to eight marks), labelled hh:mm:ss (hh:mm from a minute on).
struct TimeMark {
    qint64 atMs;
    QString label;
};
std::vector<TimeMark> timeMarks(qint64 fromMs, qint64 toMs, int utcOffsetSeconds);
