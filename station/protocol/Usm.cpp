/*
 * Builds users whose keys belong to one engine, secures outgoing SNMPv3 messages, checks incoming
 * ones, and translates outcomes to and from Report OIDs. makeUsmUser turns passphrases into the
 * keys the message functions work with. Sending encrypts, encodes and then signs; receiving goes
 * the other way, so digestMatches comes before openScopedPdu for an authenticated message. The
 * station's boots are the mutable state held here, atomic so that threads can set and read them
 * without a lock.
 */
#include "protocol/Usm.h"

#include <algorithm>
#include <atomic>

namespace {

std::atomic<std::int32_t> stationBoots {0};

// Both lookups take the first row that matches. Two OIDs share unknownContext, so going from
// status to OID yields the one ending in 12.1.4.0.
struct ReportStatistic {
    std::string_view oid;
    UsmStatus status;
};

// usmStats (RFC 3414) and the context counters of the MPD and applications (RFC 3412, 3413).
constexpr ReportStatistic reportStatistics[] = {
    {"1.3.6.1.6.3.15.1.1.1.0", UsmStatus::unsupportedSecurityLevel},
    {"1.3.6.1.6.3.15.1.1.2.0", UsmStatus::notInTimeWindow},
    {"1.3.6.1.6.3.15.1.1.3.0", UsmStatus::unknownUserName},
    {"1.3.6.1.6.3.15.1.1.4.0", UsmStatus::unknownEngineId},
    {"1.3.6.1.6.3.15.1.1.5.0", UsmStatus::wrongDigest},
    {"1.3.6.1.6.3.15.1.1.6.0", UsmStatus::decryptionError},
    {"1.3.6.1.6.3.12.1.4.0", UsmStatus::unknownContext}, // snmpUnavailableContexts
    {"1.3.6.1.6.3.12.1.5.0", UsmStatus::unknownContext}, // snmpUnknownContexts
};

} // namespace

std::string_view usmStatusText(UsmStatus status)
{
    switch (status) {
    case UsmStatus::ok:
        return "successful";
    case UsmStatus::noResponse:
        return "no reply";
    case UsmStatus::socketError:
        return "socket error";
    case UsmStatus::cancelled:
        return "cancelled";
    case UsmStatus::malformed:
        return "malformed SNMPv3 message";
    case UsmStatus::unknownUserName:
        return "unknown user name";
    case UsmStatus::wrongDigest:
        return "authentication failed: wrong passphrase or protocol";
    case UsmStatus::decryptionError:
        return "decryption failed: wrong privacy passphrase or protocol";
    case UsmStatus::unsupportedSecurityLevel:
        return "unsupported security level";
    case UsmStatus::unknownEngineId:
        return "unknown engine ID";
    case UsmStatus::notInTimeWindow:
        return "not in time window";
    case UsmStatus::unknownContext:
        return "unknown context name";
    case UsmStatus::otherReport:
        return "report from the agent";
    case UsmStatus::engineIdChanged:
        return "the agent's engine ID changed: enter the passphrases again";
    case UsmStatus::unsupportedProtocol:
        return "authentication or privacy protocol not available";
    case UsmStatus::badPassphrase:
        return "passphrases need at least 8 characters";
    case UsmStatus::badUserName:
        return "user names have 1 to 32 characters";
    case UsmStatus::repeated:
        return "repeated message";
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return {};
}

UsmStatus usmStatusOfReport(std::string_view oid)
{
    // The whole text must match, including the final .0 of the instance.
    for (const auto& s : reportStatistics)
        if (s.oid == oid)
            return s.status;
    return UsmStatus::otherReport;
}

std::string_view usmReportOid(UsmStatus status)
{
    for (const auto& s : reportStatistics)
        if (s.status == status)
            return s.oid;
    // UsmReceiver::settle takes the empty view to mean that no Report is sent.
    return {};
}

UsmStatus makeUsmUser(std::string_view name, SecurityLevel level, AuthProtocol auth, std::string_view authPassphrase,
                      PrivProtocol priv, std::string_view privPassphrase, std::string_view engineId, UsmUser& user)
{
    if (name.empty() || name.size() > maxAdminStringLength)
        return UsmStatus::badUserName;
    // Filled apart from `user`, so a refusal below leaves the caller's user unchanged.
    UsmUser made;
    made.name.assign(name);
    made.level = level;
    made.engineId.assign(engineId);
    if (level != SecurityLevel::noAuthNoPriv) {
        // privProtocolAvailable is true for none, so authPriv has to rule out none itself.
        if (auth == AuthProtocol::none || (level == SecurityLevel::authPriv && !(priv != PrivProtocol::none &&
                                                                                 privProtocolAvailable(priv))))
            return UsmStatus::unsupportedProtocol;
        if (authPassphrase.size() < minPassphraseLength ||
            (level == SecurityLevel::authPriv && privPassphrase.size() < minPassphraseLength))
            return UsmStatus::badPassphrase;
        // The keys are hashed with the engine ID, so its length is checked only at the levels that
        // have keys.
        if (engineId.size() < minEngineIdLength || engineId.size() > maxEngineIdLength)
            return UsmStatus::unknownEngineId;
        made.auth = auth;
        // Costly: deriving a key hashes a megabyte of repeated passphrase, and authPriv does so
        // twice.
        made.authKey = localizedAuthKey(auth, authPassphrase, engineId);
        if (level == SecurityLevel::authPriv) {
            made.priv = priv;
            made.privKey = localizedPrivKey(auth, priv, privPassphrase, engineId);
        }
    }
    user = std::move(made);
    return UsmStatus::ok;
}

std::string secureV3Message(SnmpV3Message& message, const UsmUser& user, std::int32_t localBoots)
{
    const SecurityLevel level = securityLevelOfFlags(message.flags);
    const bool auth = level != SecurityLevel::noAuthNoPriv;
    const bool priv = level == SecurityLevel::authPriv;
    if ((auth && authParametersLength(user.auth) == 0) ||
        (priv && user.privKey.size() < privKeyLength(user.priv)))
        return {};
    if (priv) {
        // Parameters already set are kept, and this call leaves its own in `message`; a caller
        // that secures the same message again must clear them to get a fresh salt.
        if (message.privParams.empty())
            message.privParams = privParameters(user.priv, localBoots, nextSalt());
        auto encrypted = encryptScopedPdu(user.priv, user.privKey, message.boots, message.time, message.privParams,
                                          encodeScopedPdu(message.scoped));
        if (!encrypted)
            return {};
        message.encryptedPdu = std::move(*encrypted);
    } else {
        message.privParams.clear();
    }
    // The digest covers a message whose authentication field is zeros of the final length, 24 for
    // SHA-256. Because the length is already right, the digest can be written in place afterwards
    // without moving bytes or changing encoded lengths.
    message.authParams.assign(auth ? authParametersLength(user.auth) : 0, '\0');
    std::size_t authOffset = 0;
    std::string bytes = encodeV3Message(message, &authOffset);
    if (auth) {
        message.authParams = authDigest(user.auth, user.authKey, bytes);
        std::copy(message.authParams.begin(), message.authParams.end(), bytes.begin() + static_cast<long>(authOffset));
    }
    return bytes;
}

bool digestMatches(std::string_view bytes, std::size_t authOffset, const SnmpV3Message& message, const UsmUser& user)
{
    const std::size_t n = authParametersLength(user.auth);
    // Testing the offset first keeps the subtraction from wrapping. With 100 bytes, an offset of
    // 90 and 12 needed, only 10 remain and the answer is false.
    if (n == 0 || message.authParams.size() != n || authOffset > bytes.size() || bytes.size() - authOffset < n)
        return false;
    // Rebuilds in a copy the zeroed form that secureV3Message signs.
    std::string zeroed(bytes);
    std::fill_n(zeroed.begin() + static_cast<long>(authOffset), n, '\0');
    return secretsEqual(authDigest(user.auth, user.authKey, zeroed), message.authParams);
}

bool openScopedPdu(SnmpV3Message& message, const UsmUser& user)
{
    if (!(message.flags & MsgFlag::priv))
        return true;
    if (user.priv == PrivProtocol::none)
        return false;
    const auto plain = decryptScopedPdu(user.priv, user.privKey, message.boots, message.time, message.privParams,
                                        message.encryptedPdu);
    // A wrong key can still decrypt to bytes, so the parse has to succeed too. DES plaintext may
    // end in padding, hence the last argument.
    return plain && parseScopedPdu(*plain, message.scoped, user.priv == PrivProtocol::des);
}

void setLocalEngineBoots(std::int32_t boots)
{
    stationBoots = boots;
}

std::int32_t localEngineBoots()
{
    return stationBoots.load();
}

std::int32_t newMessageId()
{
    const std::string bytes = randomBytes(4);
    std::uint32_t v = 0;
    for (char c : bytes)
        v = (v << 8) | static_cast<unsigned char>(c);
    // Clearing the top bit keeps the result non-negative: 0xFFFFFFFF becomes 2147483647.
    return static_cast<std::int32_t>(v & 0x7FFFFFFFu);
}
