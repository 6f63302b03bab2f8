#pragma once

// SNMPv3 messages (RFC 3412) with the User-based Security Model's parameters (RFC 3414): encoding
// from plain fields and strict parsing. The PDU inside the scoped PDU is kept as the bytes that
// TSNMPInfo makes and reads; the helpers at the end move a PDU between the two.

#include "protocol/UsmCrypto.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace SnmpVersion {
constexpr std::int32_t V3 = 3;
} // namespace SnmpVersion

namespace MsgFlag {
constexpr std::uint8_t auth = 0x01;
constexpr std::uint8_t priv = 0x02;
constexpr std::uint8_t reportable = 0x04;
} // namespace MsgFlag

constexpr std::uint8_t reportPduTag = 0xA8;
constexpr std::int32_t usmSecurityModel = 3;
// The largest message the station takes: the largest UDP payload over IPv4.
constexpr std::int32_t maxV3MessageSize = 65507;
// The shortest and longest engine ID (RFC 3411), and the longest user name and context name
// (SnmpAdminString) a message may carry. An empty engine ID stands for one not known yet (discovery).
constexpr std::size_t minEngineIdLength = 5;
constexpr std::size_t maxEngineIdLength = 32;
constexpr std::size_t maxAdminStringLength = 32;

struct ScopedPdu {
    std::string contextEngineId;
    std::string contextName;
    std::string pdu; // one whole PDU item (tag, length, content)
};

struct SnmpV3Message {
    std::int32_t msgId = 0;
    std::int32_t maxSize = maxV3MessageSize;
    std::uint8_t flags = 0;
    std::int32_t securityModel = usmSecurityModel;
    // The USM security parameters.
    std::string engineId; // msgAuthoritativeEngineID
    std::int32_t boots = 0;
    std::int32_t time = 0;
    std::string userName;
    std::string authParams;
    std::string privParams;
    // The scoped PDU: encrypted when flags has MsgFlag::priv, else in the clear.
    std::string encryptedPdu;
    ScopedPdu scoped;
};

SecurityLevel securityLevelOfFlags(std::uint8_t flags);
std::uint8_t flagsOfSecurityLevel(SecurityLevel level);

std::string encodeScopedPdu(const ScopedPdu& scoped);
// Reads a scoped PDU: SEQUENCE { contextEngineID, contextName, PDU } whose PDU is a constructed item
// of a PDU tag (GetRequest to Report). With `padded`, bytes after the SEQUENCE are allowed (a
// decrypted DES block's padding); otherwise the SEQUENCE must be all there is.
bool parseScopedPdu(std::string_view bytes, ScopedPdu& scoped, bool padded);

// The message's bytes. `authOffset`, when given, gets the position of the authentication
// parameters' content, where the digest goes.
std::string encodeV3Message(const SnmpV3Message& message, std::size_t* authOffset = nullptr);
// Fills `message` from exactly one v3 message with USM parameters; false for anything malformed:
// other versions or security models, lengths outside their containers, trailing bytes, numbers out
// of their ranges, privacy without authentication, engine IDs of 1 to 4 or more than 32 bytes (in the
// security parameters or the scoped PDU), over-long names.
bool parseV3Message(std::string_view bytes, SnmpV3Message& message, std::size_t* authOffset = nullptr);

// The version field of an SNMP message (0, 1, 3), or -1 when the bytes do not begin like a message.
std::int32_t snmpMessageVersion(std::string_view bytes);

// The PDU item of a v1 or v2c message (what follows its version and community); empty when the
// bytes do not hold one.
std::string pduOfMessage(std::string_view message);
// A v2c message with an empty community around a PDU, for TSNMPInfo's readers.
std::string v2cMessageOfPdu(std::string_view pdu);

// The tag and request-id of a PDU, and the OID of its first binding (dotted; empty when it has
// none). False when the PDU's header or first binding is malformed.
struct PduSummary {
    std::uint8_t tag = 0;
    std::int32_t requestId = 0;
    std::string firstOid;
};
bool summarizePdu(std::string_view pdu, PduSummary& summary);
