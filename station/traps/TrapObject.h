#pragma once

#include "core/LocalTime.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// One received trap. The trap list keeps it in compact form (TrapRecord.h).
class TrapObject {
public:
    QString host;       // agent address carried in the trap PDU
    std::int32_t port = 0;
    QString enterprise;
    QString genTrap;    // generic trap code as decimal text
    QString specTrap;   // specific trap code as decimal text (a notification's last arc: to 4294967295)
    std::int32_t version = 0;
    std::uint32_t timeTicks = 0; // the time-stamp (TimeTicks, hundredths of a second), unsigned
    QString community;
    // An SNMPv3 notification's user and security level ("authPriv", ...); empty for v1 and v2c.
    QString userName;
    QString securityLevel;
    QStringList mibOID;   // binding names (or dotted OIDs), in message order
    QStringList mibValue; // binding value texts, parallel to mibOID
    LocalTime arTime;   // arrival
    // The time of day of arTime in the system's long time format, made once on arrival: the trap
    // grid's "Time" text, the details dialog's time, the mail's and the key text of the trap database.
    QString timeText;

    // Sets arTime and timeText; safe on any thread.
    void setArrival(qint64 msecsSinceEpoch);
};

// "cold start" ... "egp neighbor loss", "<specTrap> (enterprise)" or "unknown", as the trap grid shows it.
QString trapGridCodeText(const QString& genTrap, const QString& specTrap);
// The details dialog's own generic trap texts ("egp neigbor loss", "enterprise specific", ...).
QString trapInfoGenericText(const QString& genTrap);
// "v1", "v2c", "v3" (the version number 2, and 3, that of SNMPv3 messages) or "unknown".
QString trapVersionText(std::int32_t version);
// The status line's count of datagrams on the trap port that were no well-formed notification:
// "1 malformed notification ignored", "3 malformed notifications ignored".
QString malformedNotificationsText(std::uint64_t count);
