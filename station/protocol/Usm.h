#pragma once

// The User-based Security Model's processing of one message (RFC 3414): a user with keys localised
// to one engine, securing an outgoing message, checking an incoming one, and the outcomes an
// operator can act on, with the Report statistics that name them.

#include "protocol/SnmpV3Message.h"
#include "protocol/UsmCrypto.h"

#include <cstddef>
#include <string>
#include <string_view>

enum class UsmStatus : std::uint8_t {
    ok,
    noResponse,  // nothing acceptable arrived in time
    socketError, // the socket layer failed; the result's detail holds its message
    cancelled,   // the work the request belongs to was cancelled
    malformed,   // a message that is not a well-formed SNMPv3 message of the User-based Security Model
    // The agent's Reports (and the receiving side's refusals).
    unknownUserName,
    wrongDigest,
    decryptionError,
    unsupportedSecurityLevel,
    unknownEngineId,
    notInTimeWindow,
    unknownContext,
    otherReport, // a Report of another statistic; the result's detail holds its OID
    // Before anything is sent.
    engineIdChanged,     // the keys were localised to an engine other than the agent's
    unsupportedProtocol, // a protocol the crypto library does not give, or none for the level
    badPassphrase,       // shorter than minPassphraseLength
    badUserName,         // empty or longer than 32 characters
    // The receiving side's own refusal.
    repeated, // an exact copy of an authenticated message taken within the time window (a replay)
};

// The operator's text of a status: "authentication failed: wrong passphrase or protocol",
// "decryption failed: wrong privacy passphrase or protocol", "unknown user name", ...
std::string_view usmStatusText(UsmStatus status);
// The status a Report names by the OID of its first binding (usmStats..., snmpUnknownContexts, ...).
UsmStatus usmStatusOfReport(std::string_view oid);
// The OID of the statistic a Report of this status carries; empty for statuses no Report names.
std::string_view usmReportOid(UsmStatus status);

// A user of one engine as the station keeps it: never a passphrase, only keys localised to `engineId`,
// wiped when the user is let go.
struct UsmUser {
    std::string name;
    SecurityLevel level = SecurityLevel::noAuthNoPriv;
    AuthProtocol auth = AuthProtocol::none;
    PrivProtocol priv = PrivProtocol::none;
    std::string engineId;
    SecretString authKey;
    SecretString privKey;
};

// Makes `user` for one engine from the passphrases, which are only read. At noAuthNoPriv the
// protocols and passphrases play no part; at authNoPriv the privacy ones play none.
UsmStatus makeUsmUser(std::string_view name, SecurityLevel level, AuthProtocol auth, std::string_view authPassphrase,
                      PrivProtocol priv, std::string_view privPassphrase, std::string_view engineId, UsmUser& user);

// Secures an outgoing message at the security level of its flags: with privacy, sets the privacy
// parameters (unless already given) and encrypts its scoped PDU; with authentication, signs it.
// `localBoots` are the boots of the engine that makes the message (the station's own, whichever engine
// is authoritative), which a DES salt begins with (RFC 3414 8.1.1.1).
// Returns the bytes to send; empty when the user's keys do not allow the level.
std::string secureV3Message(SnmpV3Message& message, const UsmUser& user, std::int32_t localBoots);

// The boots of the station's own engine, for the salts of the requests it encrypts: set once its
// engine has counted this start (0 until then).
void setLocalEngineBoots(std::int32_t boots);
std::int32_t localEngineBoots();

// Whether the digest of a received authenticated message, whose authentication parameters' content
// begins at `authOffset` of `bytes`, is the user's.
bool digestMatches(std::string_view bytes, std::size_t authOffset, const SnmpV3Message& message, const UsmUser& user);
// Decrypts an encrypted scoped PDU into message.scoped; false when it does not decrypt to one.
// A message in the clear is left as it is.
bool openScopedPdu(SnmpV3Message& message, const UsmUser& user);

// A fresh msgID (RFC 3412: 0 to 2^31-1), random.
std::int32_t newMessageId();
