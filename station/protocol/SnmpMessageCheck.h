#pragma once

// Strict checks of a received SNMP message's layout, beside the lenient readers of TSNMPInfo (which
// render whatever arrives), and the acknowledgement of an inform built from the inform's own bytes.

#include <cstdint>
#include <string>
#include <string_view>

// True when `bytes` is exactly one SNMP message: SEQUENCE { version 0 or 1, community, PDU }, every
// length definite and inside its container, nothing after the message. The PDU is GetRequest to
// SetRequest (A0 to A3), a v1 Trap (A4, version 0, the RFC 1157 layout) or GetBulkRequest,
// InformRequest or SNMPv2-Trap (A5 to A7, version 1), with three INTEGERs and the binding list. Each
// binding is SEQUENCE { OID, value } with a value of a known kind: INTEGER, Counter32, Gauge32 and
// TimeTicks of 1 to 5 content bytes, Counter64 of 1 to 9 (9 only when led by 00), IpAddress of 4,
// OCTET STRING, Opaque, OBJECT IDENTIFIER, NULL or one of the three exceptions (no content).
bool snmpMessageWellFormed(std::string_view bytes);

// The PDU tag of a message (the byte after the version and community items), or 0 when the bytes do
// not reach it. Reads as leniently as the codec does: no length is checked.
std::uint8_t snmpPduTag(const std::string& bytes);

// The Response (A2) that acknowledges a well-formed InformRequest: its version, community, request-id
// and binding list, byte for byte, with error-status and error-index 0. Empty for anything else.
std::string informAcknowledgement(std::string_view inform);
