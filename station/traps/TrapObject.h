#pragma once

#include "core/StringGrid.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>

// One received trap, owned by its row of the trap grid.
class TrapObject : public GridObject {
public:
    QString host;       // agent address carried in the trap PDU
    std::int32_t port = 0;
    QString enterprise;
    QString genTrap;    // generic trap code as decimal text
    QString specTrap;   // specific trap code as decimal text
    std::int32_t version = 0;
    std::int32_t timeTicks = 0; // the bits of the time-stamp, read as signed
    QString community;
    QStringList mibOID;   // binding names (or dotted OIDs), in message order
    QStringList mibValue; // binding value texts, parallel to mibOID
    QDateTime arTime;
};

// The local date and time of an instant, as a fixed offset from UTC. Safe on any thread: it reads
// the system's time zone through localtime_r only, which the C library serialises itself (Qt's
// local-time conversions reset the C library's zone state on every call).
QDateTime localDateTime(qint64 msecsSinceEpoch);

// The time of day of arTime in the system's long time format: the trap grid's "Time" text, the
// details dialog's time and the key text of the trap database.
QString trapTimeText(const QDateTime& arTime);

// "cold start" ... "egp neighbor loss", "<specTrap> (enterprise)" or "unknown", as the trap grid shows it.
QString trapGridCodeText(const QString& genTrap, const QString& specTrap);
// The details dialog's own generic trap texts ("egp neigbor loss", "enterprise specific", ...).
QString trapInfoGenericText(const QString& genTrap);
// "v1", "v2c", "v3" or "unknown".
QString trapVersionText(std::int32_t version);
