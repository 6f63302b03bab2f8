#pragma once

// A listed trap as an RFC 5424 syslog message, for the collectors the station forwards traps to.
//
//   <PRI>1 TIMESTAMP HOSTNAME vireo-nms PROCID trap [trap@32473 ...] MSG
//
// - PRI: facility local0 (16), a facility sites keep for their own applications, so a collector
//   routes the station's traps with one rule; severity from the generic trap code: warning (4) for
//   linkDown, authenticationFailure and egpNeighborLoss, notice (5) for everything else.
// - TIMESTAMP: the trap's arrival, local time with its offset, to the millisecond.
// - HOSTNAME, PROCID: the station's machine and process.
// - STRUCTURED-DATA: one element, SD-ID "trap@32473" (32473 is the enterprise number set aside for
//   examples and documentation, RFC 5612; the station has none of its own), with these parameters,
//   in this order, those in brackets only when known:
//     source, port         the agent address and the datagram's source port
//     version              "v1", "v2c" or "v3"
//     [user, level]        an SNMPv3 notification's user and security level
//     enterprise, [enterprise-name]
//     [trap-oid, trap-name] the notification's OID: snmpTraps.1 to .6 for the generic traps, else
//                          enterprise.0.specific (RFC 3584 section 3.1)
//     generic, specific    the v1 trap codes
//     timeticks            the trap's time-stamp, hundredths of a second
//     bindings             how many bindings follow
//     name.N, value.N      each binding's name (from the loaded MIBs, else its dotted OID) and
//                          value text, N from 1
//   Names are the loaded MIBs' (the station's own way: "ifDescr.3" below a known node). Values
//   are escaped as RFC 5424 asks: '"', '\' and ']' get a backslash.
//   The community of v1 and v2c traps is not forwarded: it is a credential (often the one the
//   station polls with), and syslog collectors are read by many. Trap info, the mail and the trap
//   database keep showing it.
// - MSG: a short line for people: the trap's name, its source and its first bindings, control
//   characters shown as spaces; UTF-8 with a byte order mark when it is not plain ASCII.

#include <QByteArray>
#include <QString>

class MibNodeList;
class TrapObject;

// The machine and process a message comes from.
struct SyslogOrigin {
    QString hostName;
    qint64 processId = 0;

    // This machine's name and this process.
    static SyslogOrigin local();
};

namespace trapSyslog {

inline constexpr int facility = 16; // local0
inline constexpr char appName[] = "vireo-nms";
inline constexpr char messageId[] = "trap";
inline constexpr char structuredDataId[] = "trap@32473";

// The severity of a trap with that generic code.
int severity(const QString& genTrap);
// The notification's OID (see above); empty when the generic code is none of 0 to 6.
QString trapOid(const TrapObject& trap);

// The whole syslog message. `names` gives the enterprise's and the trap's names (none: left out).
QByteArray message(const TrapObject& trap, const SyslogOrigin& origin, const MibNodeList* names);

// The message framed for a stream by octet counting (RFC 6587): its length in bytes, a space,
// the message.
QByteArray octetCounted(const QByteArray& message);

} // namespace trapSyslog
