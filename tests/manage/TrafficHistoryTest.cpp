// What an interface graph keeps and shows, without a window: the hour kept with its figures and
// CSV, rates in readable units, the counter-wrap warning and the marks of the time axis.

#include "manage/TrafficHistory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

// The order is that of RateValues: octet rates in bit/s first, then errors and discards per
// second.
RateValues bits(double in, double out, double inErrors = 0, double outErrors = 0, double inDiscards = 0,
                double outDiscards = 0)
{
    return {in, out, inErrors, outErrors, inDiscards, outDiscards};
}

// The seconds are the span the rate covers up to atMs; the average uses them as its weight.
TrafficPoint ratePoint(qint64 atMs, double seconds, RateValues values)
{
    TrafficPoint p;
    p.atMs = atMs;
    p.step = RateStep::Rate;
    p.seconds = seconds;
    p.values = values;
    return p;
}

// For every step other than Rate. The values keep their defaults, and the CSV leaves their fields
// blank.
TrafficPoint breakPoint(qint64 atMs, RateStep step)
{
    TrafficPoint p;
    p.atMs = atMs;
    p.step = step;
    return p;
}

// 2024-01-01 00:00:00 UTC.
constexpr qint64 newYear = 1704067200000;

} // namespace

TEST(TrafficHistory, FiguresCsvAndTheHourKept)
{
    // Local time two hours ahead of UTC, so the CSV's offset shows.
    ::setenv("TZ", "UTC-2", 1);
    ::tzset();
    TrafficHistory h;
    // The result of add is the number of old points dropped to keep within the hour, not the
    // number kept.
    EXPECT_EQ(h.add(breakPoint(newYear, RateStep::Start)), 0);
    h.add(ratePoint(newYear + 1000, 1, bits(1000, 4000, 0.5, 0, 0, 2)));
    h.add(ratePoint(newYear + 4000, 3, bits(3000, 2000, 0, 0, 0, 0)));
    EXPECT_EQ(h.add(breakPoint(newYear + 5000, RateStep::Same)), 0);
    EXPECT_EQ(h.points().size(), 3u) << "sysUpTime standing still adds nothing";

    const TrafficHistory::Summary in = h.summary(InBits);
    EXPECT_EQ(in.current, 3000);
    // (1000 * 1 + 3000 * 3) / 4 = 2500; an unweighted mean would give 2000.
    EXPECT_EQ(in.average, 2500) << "weighted by the time each rate covers";
    EXPECT_EQ(in.maximum, 3000);
    EXPECT_EQ(h.summary(OutBits).maximum, 4000);
    // Taken over both directions: the 4000 is an outgoing rate.
    EXPECT_EQ(h.largestBitRate(), 4000);

    // Unlike Same, a lost answer is stored as a point. It clears the current value but does not
    // touch the average.
    h.add(breakPoint(newYear + 5000, RateStep::Lost));
    EXPECT_FALSE(h.summary(InBits).current) << "after a gap there is no current value";
    EXPECT_EQ(h.summary(InBits).average, 2500);

    // Four points give four rows. The start and the lost answer keep their time with six empty
    // fields, so a gap cannot be read as a rate of zero.
    EXPECT_EQ(h.csv().toStdString(),
              "time,in bit/s,out bit/s,in errors/s,out errors/s,in discards/s,out discards/s\r\n"
              "2024-01-01T02:00:00+02:00,,,,,,\r\n"
              "2024-01-01T02:00:01+02:00,1000.000,4000.000,0.500,0.000,0.000,2.000\r\n"
              "2024-01-01T02:00:04+02:00,3000.000,2000.000,0.000,0.000,0.000,0.000\r\n"
              "2024-01-01T02:00:05+02:00,,,,,,\r\n");

    // An hour later the oldest go; exactly an hour old stays.
    EXPECT_EQ(h.add(ratePoint(newYear + 3601000, 3596, bits(10, 10))), 1);
    // The limit is the newest time less 3600000 ms, here newYear + 1000. The start point is older
    // and goes; the point exactly on the limit stays.
    EXPECT_EQ(h.points().front().atMs, newYear + 1000);
    // The limit moves to newYear + 4500, so the points at +1000 and +4000 go and the lost one at
    // +5000 stays. With them go the rates of 4000 and 3000, which leaves 10 as the largest.
    EXPECT_EQ(h.add(ratePoint(newYear + 3604500, 3.5, bits(10, 10))), 2);
    EXPECT_EQ(h.largestBitRate(), 10);
}

TEST(TrafficHistory, UnitsAndTexts)
{
    struct Case {
        double bits;
        const char* unit;
        const char* text;
    };
    // The unit is chosen after rounding to three figures: 999.7 would read as 1000 bit/s, so it
    // moves up to 1.00 kbit/s, while 999 stays. In the same way 999999999 becomes 1.00 Gbit/s.
    for (const Case& c : std::vector<Case> {{0, "bit/s", "0 bit/s"},
                                            {0.25, "bit/s", "0.25 bit/s"},
                                            {999, "bit/s", "999 bit/s"},
                                            {999.7, "kbit/s", "1.00 kbit/s"},
                                            {1500, "kbit/s", "1.50 kbit/s"},
                                            {12345678, "Mbit/s", "12.3 Mbit/s"},
                                            {999999999, "Gbit/s", "1.00 Gbit/s"},
                                            {400e9, "Gbit/s", "400 Gbit/s"}}) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(rateUnitFor(c.bits).name, QString::fromLatin1(c.unit));
        EXPECT_EQ(rateText(c.bits), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(rateUnitFor(12345678).divisor, 1e6);
    EXPECT_EQ(perSecondText(0.2), QStringLiteral("0.20/s"));
    EXPECT_EQ(perSecondText(0), QStringLiteral("0/s"));

    // A 32-bit octet counter wraps every 34 s at 1 Gbit/s, every 343 s at 100 Mbit/s.
    EXPECT_EQ(wrapWarning(1000000000, 60),
              QStringLiteral("At 1.00 Gbit/s a 32-bit octet counter wraps every 34 s: with a sample every 60 s the rates may read low."));
    EXPECT_EQ(wrapWarning(0, 60), wrapWarning(1000000000, 60)) << "an unknown speed counts as 1 Gbit/s";
    // The warning depends on the sample interval being longer than the wrap time: 30 s is under 34
    // s, and 300 s is under 343 s, but 400 s is over it.
    EXPECT_TRUE(wrapWarning(1000000000, 30).isEmpty());
    EXPECT_TRUE(wrapWarning(100000000, 300).isEmpty());
    EXPECT_FALSE(wrapWarning(100000000, 400).isEmpty());
    // 2^32 octets are about 34.36 Gbit, which at this speed pass in 8 s, less than the 10 s
    // between samples.
    EXPECT_FALSE(wrapWarning(4294967295u, 10).isEmpty());
}

TEST(TrafficHistory, TimeMarksOnRoundLocalTimes)
{
    struct Case {
        qint64 fromMs, toMs;
        int offset;
        std::vector<const char*> labels;
        qint64 firstMs;
    };
    // A window of a minute gets marks every ten seconds, labelled with seconds; an hour gets them
    // every ten minutes, without. Both ends count, so the full hour has seven marks. With the
    // offset of 20700 s the window starts at 05:45 local time, and the first round mark, 05:50, is
    // 300000 ms later.
    const std::vector<Case> cases = {
        {newYear + 3500, newYear + 63500, 0, {"00:00:10", "00:00:20", "00:00:30", "00:00:40", "00:00:50", "00:01:00"}, newYear + 10000},
        {newYear, newYear + 3600000, 0, {"00:00", "00:10", "00:20", "00:30", "00:40", "00:50", "01:00"}, newYear},
        // A zone 5:45 ahead: marks on its own round ten minutes.
        {newYear, newYear + 3600000, 20700, {"05:50", "06:00", "06:10", "06:20", "06:30", "06:40"}, newYear + 300000},
    };
    for (const Case& c : cases) {
        const std::vector<TimeMark> marks = timeMarks(c.fromMs, c.toMs, c.offset);
        // Asserted, since the loop indexes labels by the number of marks.
        ASSERT_EQ(marks.size(), c.labels.size()) << c.labels.front();
        for (std::size_t i = 0; i < marks.size(); ++i)
            EXPECT_EQ(marks[i].label, QString::fromLatin1(c.labels[i]));
        EXPECT_EQ(marks.front().atMs, c.firstMs);
    }
}
