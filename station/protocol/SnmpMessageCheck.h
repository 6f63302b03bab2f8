#pragma once

// Strict checks of a received SNMP message's layout, which the codec's parsers apply before they read
// a message, and the acknowledgement of an inform built from the inform's own bytes.

#include <cstdint>
#include <string>
#include <string_view>

// True when `bytes` is exactly one SNMP message: SEQUENCE { version 0 or 1, community, PDU }, every
// length definite (at most four length bytes) and inside its container, nothing after the message.
// The PDU is GetRequest to SetRequest (A0 to A3), a v1 Trap (A4, version 0, the RFC 1157 layout with
// a valid enterprise OID, a four-byte agent address, two INTEGERs and TimeTicks) or GetBulkRequest,
// InformRequest or SNMPv2-Trap (A5 to A7, version 1), with three INTEGERs that fit 32 bits and the
// binding list. Each binding is SEQUENCE { OID, value } with a valid OID and a value of a known kind
// whose content is valid for it (berValueContentValid: no value beyond its type's size, no IpAddress
// but of four bytes).
bool snmpMessageWellFormed(std::string_view bytes);

// Whether a message of SNMPv1 (`v1`) or SNMPv2c may carry the PDU of the tag laid out as request-id,
// error-status, error-index and bindings: GetRequest to SetRequest in both, GetBulkRequest,
// InformRequest and SNMPv2-Trap only in SNMPv2c.
bool snmpPduOfVersion(std::uint8_t tag, bool v1);

// True when `bytes` is a well-formed SNMPv2-Trap or InformRequest whose first two bindings are
// sysUpTime.0 with TimeTicks and snmpTrapOID.0 with an OBJECT IDENTIFIER (RFC 3416 4.2.6, 4.2.7).
bool snmpNotificationWellFormed(std::string_view bytes);

// The PDU tag of a message (the byte after the version and community items), or 0 when the bytes do
// not reach it. Reads as leniently as the codec does: no length is checked.
std::uint8_t snmpPduTag(const std::string& bytes);

// The Response (A2) that acknowledges an InformRequest that snmpNotificationWellFormed accepts: its
// version, community, request-id and binding list, byte for byte, with error-status and error-index 0.
// Empty for anything else, so a malformed inform is never acknowledged.
std::string informAcknowledgement(std::string_view inform);
