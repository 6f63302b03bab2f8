#pragma once

// SNMPv3 datagrams on the trap port, read through the station's engine before the trap receiver's
// decoder lists them: a trap or inform of a configured user comes out as the notification its
// scoped PDU holds, in the form the decoder reads SNMPv2c notifications in, with its user and
// security level; a sender's discovery gets its Report; anything else is refused or malformed.

#include "protocol/Usm.h"

#include <QString>
#include <string>
#include <string_view>

class TrapObject;
class UsmReceiver;

struct TrapV3Reading {
    enum class Outcome {
        notification, // `message` to read and list
        answered,     // a discovery or time synchronisation: only `report` goes back
        refused,      // an unknown user, a wrong digest, ...: `status` says which
        malformed,
    };
    Outcome outcome = Outcome::malformed;
    UsmStatus status = UsmStatus::malformed;
    // The notification as an SNMPv2c message (empty community).
    std::string message;
    // To the datagram's source at once: a Report.
    std::string report;
    // To the datagram's source once the inform is listed: its Response.
    std::string acknowledgement;
    // An inform taken before (an exact copy): acknowledged again, not listed again.
    bool repeated = false;
    std::string userName;
    SecurityLevel level = SecurityLevel::noAuthNoPriv;
};

// Whether a datagram begins like an SNMPv3 message.
bool isV3Datagram(std::string_view datagram);

// Reads one datagram from `source` (its address: the Reports' limits are kept per source).
TrapV3Reading readV3Datagram(UsmReceiver& engine, std::string_view datagram, const std::string& source);

// Marks a trap read from reading.message as SNMPv3, with its user and security level and no community.
void markV3Trap(TrapObject& trap, const TrapV3Reading& reading);

// The status line's count of refused SNMPv3 notifications, with the reason of the last one:
// "2 SNMPv3 notifications refused (last: wrong digest from 10.0.0.1)".
QString refusedNotificationsText(std::uint64_t count, const QString& lastRefusal);
// "<reason> from <address>", the last refusal as the count's text names it.
QString refusalText(const std::string& source, UsmStatus status);
