/*
 * Compares the station's local time and its texts with what Qt gives for the same instant, then
 * checks a zone name containing a quote.
 */
#include "core/LocalTime.h"

#include <QDateTime>
#include <QLocale>
#include <gtest/gtest.h>

// On one thread, with nothing else converting times, the station's texts are Qt's own.
TEST(LocalTime, TextsAreQtsOwnForTheSameInstant)
{
    // Both conversions start from this one reading; two clock readings could differ.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QDateTime qtLocal = QDateTime::fromMSecsSinceEpoch(now);
    const LocalTime t = localTime(now);
    EXPECT_EQ(t.at.toMSecsSinceEpoch(), now);
    EXPECT_EQ(t.at.date(), qtLocal.date());
    EXPECT_EQ(t.at.time(), qtLocal.time());
    EXPECT_EQ(t.at.offsetFromUtc(), qtLocal.offsetFromUtc());
    EXPECT_EQ(t.zone, qtLocal.timeZoneAbbreviation());
    const QLocale sys = QLocale::system();
    EXPECT_EQ(longTimeText(t), sys.toString(qtLocal.time(), QLocale::LongFormat));
    EXPECT_EQ(shortDateText(t), sys.toString(qtLocal.date(), QLocale::ShortFormat));
}

TEST(LocalTime, ZoneNamesWithQuotesStayLiteral)
{
    LocalTime t = localTime(0);
    // Quotes delimit literal text in Qt time formats, so an unescaped one would garble the output.
    t.zone = QStringLiteral("it's t");
    // The second condition covers locales whose long time format has no zone field.
    EXPECT_TRUE(longTimeText(t).contains(QStringLiteral("it's t")) ||
                !QLocale::system().timeFormat(QLocale::LongFormat).contains(QLatin1Char('t')));
}
