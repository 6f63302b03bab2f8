#pragma once

// Local date and time of an instant, made the same way on every thread. Every conversion of the
// station goes through here: the C library's time-zone state is read under one lock, and the texts
// are formatted without Qt's own local-time conversions, which re-read (and rewrite) that state on
// every call, so no thread ever changes it while another reads it.

#include <QDateTime>
#include <QString>

struct LocalTime {
    QDateTime at; // the local date and time, as a fixed offset from UTC
    QString zone; // the zone's abbreviation at that instant ("CET"), as the C library names it
};

LocalTime localTime(qint64 msecsSinceEpoch);
LocalTime currentLocalTime();

// The time of day in the system's long time format, the zone named by `zone`.
QString longTimeText(const LocalTime& time);
// The date in the system's short date format.
QString shortDateText(const LocalTime& time);
