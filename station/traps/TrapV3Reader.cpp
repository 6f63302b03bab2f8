/*
 * Turns what the station's SNMPv3 engine makes of a datagram into a form the trap receiver can act
 * on. isV3Datagram() tells which datagrams belong here, readV3Datagram() runs one through the
 * engine and sorts the result into an outcome with the bytes to send back, and markV3Trap()
 * restores the SNMPv3 details once a trap has been read from the SNMPv2c message. The two text
 * functions word refusals for the status line.
 */
#include "traps/TrapV3Reader.h"

#include "core/TextBytes.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/UsmReceiver.h"
#include "traps/TrapObject.h"

bool isV3Datagram(std::string_view datagram)
{
    return snmpMessageVersion(datagram) == SnmpVersion::V3;
}

TrapV3Reading readV3Datagram(UsmReceiver& engine, std::string_view datagram, const std::string& source)
{
    using Outcome = TrapV3Reading::Outcome;
    // Not const, so that the strings can be moved out below; n is not read for them again.
    UsmNotification n = engine.process(datagram, source);
    TrapV3Reading r;
    // Copied for each kind, so a refusal can also be reported with its status and user name.
    r.status = n.status;
    r.userName = std::move(n.userName);
    r.level = n.level;
    switch (n.kind) {
    case UsmNotification::Kind::notification:
        r.outcome = Outcome::notification;
        // The PDU is wrapped again as an SNMPv2c message, which carries neither user nor level;
        // those travel beside it in the reading.
        r.message = v2cMessageOfPdu(n.pdu);
        r.acknowledgement = std::move(n.reply);
        r.repeated = n.repeated;
        break;
    case UsmNotification::Kind::protocol:
        r.outcome = Outcome::answered;
        r.report = std::move(n.reply);
        break;
    case UsmNotification::Kind::refused:
        // The engine has one kind for both cases, and the status parts them: wrongDigest gives
        // refused, malformed gives malformed.
        r.outcome = n.status == UsmStatus::malformed ? Outcome::malformed : Outcome::refused;
        r.report = std::move(n.reply);
        break;
    }
    return r;
}

// Has to run after the trap is read from reading.message, since that reading would see an SNMPv2c
// version and a community.
void markV3Trap(TrapObject& trap, const TrapV3Reading& reading)
{
    trap.version = SnmpVersion::V3;
    trap.community.clear();
    trap.userName = fromBytes(reading.userName);
    const std::string_view level = securityLevelName(reading.level);
    trap.securityLevel = QString::fromLatin1(level.data(), qsizetype(level.size()));
}

QString refusedNotificationsText(std::uint64_t count, const QString& lastRefusal)
{
    // The refusal text is filled in last: a % sequence inside it, followed by another arg(), could
    // be taken for a place marker. A count of 1 gives "1 SNMPv3 notification refused", 0 and 2
    // take the plural.
    return QStringLiteral("%1 SNMPv3 notification%2 refused (last: %3)")
        .arg(count)
        .arg(count == 1 ? QString() : QStringLiteral("s"))
        .arg(lastRefusal);
}

QString refusalText(const std::string& source, UsmStatus status)
{
    // Short enough for the status line with any address.
    QString reason;
    switch (status) {
    case UsmStatus::unknownUserName: reason = QStringLiteral("unknown user"); break;
    case UsmStatus::wrongDigest: reason = QStringLiteral("wrong digest"); break;
    case UsmStatus::decryptionError: reason = QStringLiteral("decryption failed"); break;
    case UsmStatus::unsupportedSecurityLevel: reason = QStringLiteral("other security level"); break;
    case UsmStatus::notInTimeWindow: reason = QStringLiteral("not in time window"); break;
    case UsmStatus::repeated: reason = QStringLiteral("repeated"); break;
    // Statuses without a short wording here, malformed among them, use the protocol code's own
    // text.
    default: {
        const std::string_view text = usmStatusText(status);
        reason = QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    }
    return reason + QStringLiteral(" from ") + fromBytes(source);
}
