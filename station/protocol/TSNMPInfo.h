#pragma once

// One SNMP message (v1, or v2c beside it) as plain fields plus its variable bindings: builds a request's
// bytes and fills itself from a received response, trap or notification. Owned by its TIdSNMP client.

#include "protocol/TrapMapping.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The message version field.
namespace SnmpVersion {
constexpr std::int32_t V1 = 0;
constexpr std::int32_t V2c = 1;
} // namespace SnmpVersion

// The name of an error-status: "noError" (0) to "genErr" (5) of SNMPv1, "noAccess" (6) to
// "inconsistentName" (18) of SNMPv2; empty for any other value.
std::string_view errorStatusName(std::int32_t status);

class TIdSNMP;

struct SNMPValue {
    std::string text;
    std::uint8_t tag = 0; // value tag; 0 when unset (sent as an OCTET STRING)
};

class TSNMPInfo {
public:
    explicit TSNMPInfo(TIdSNMP& owner);
    TSNMPInfo(const TSNMPInfo&) = delete;
    TSNMPInfo& operator=(const TSNMPInfo&) = delete;

    TIdSNMP& client;
    std::string community;
    std::string packet;
    std::string host;
    std::int32_t port = 0;
    std::string enterprise;
    std::int32_t genericTrap = 0;
    std::int64_t specificTrap = 0; // a v1 trap's INTEGER, or a notification's last arc (to 4294967295)
    std::int32_t version = 0;
    std::int32_t pduType = 0;
    std::uint32_t timeStamp = 0;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    std::vector<std::string> oidList;
    std::vector<SNMPValue> valueList;

    // Restores the client's defaults and empties both lists (packet and trap fields are kept).
    void reset();
    // A different community resets the record first; an equal one changes nothing.
    void setCommunity(const std::string& text);
    void addBinding(std::string oid, std::string value, std::uint8_t tag);
    int valueCount() const { return static_cast<int>(valueList.size()); }
    std::string valueAt(int i) const { return valueList.at(static_cast<std::size_t>(i)).text; }

    // Makes the record a v2c GetBulkRequest: version 1, PDU 0xA5, and the two counts in the places of
    // error-status and error-index, where the PDU carries them.
    void setGetBulk(std::int32_t nonRepeaters, std::int32_t maxRepetitions);

    // The message bytes: SEQUENCE { version, community, PDU } with the PDU tag `pduType` around
    // request-id, error-status and error-index (each INTEGER in its shortest form) and the bindings.
    // A binding's value is encoded from its text by its tag: INTEGER from a signed decimal text,
    // Counter32/Gauge32/TimeTicks from an unsigned one (a signed one as its 32-bit pattern), Counter64
    // from an unsigned 64-bit one, IpAddress from dotted decimal, OBJECT IDENTIFIER from a dotted OID,
    // Opaque from hexadecimal (hexTextToBytes; any other text as its bytes), NULL and the exceptions
    // without content, every other tag (0 as OCTET STRING) from the text's bytes as they are.
    std::string encode();
    // The three parsers accept only a whole, well-formed message (snmpMessageWellFormed: definite
    // lengths inside their containers, every value valid for its tag, nothing after the message) and
    // return false for anything else, the record then holding no bindings. Values are rendered as
    // berReadItem renders them; bindings are appended in message order.
    // parseResponse: any PDU but a v1 Trap, with request-id, error-status and error-index. Nothing is
    // compared with a request here (the transport matches the answer).
    bool parseResponse(const std::string& bytes);
    // parseTrap: an SNMPv1 Trap-PDU (version 0, RFC 1157): enterprise, agent address into `host`,
    // generic and specific codes, time-stamp.
    bool parseTrap(const std::string& bytes);
    // parseNotification: a v1 Trap as parseTrap, or an SNMPv2-Trap or InformRequest of version 1 whose
    // first two bindings are sysUpTime.0 (TimeTicks) and snmpTrapOID.0 (OBJECT IDENTIFIER), as RFC 3416
    // 4.2.6 and 4.2.7 require. Its request-id and PDU type are kept, and the v1 trap fields
    // (enterprise, codes, time-stamp, agent address in `host`) come from its bindings as
    // V1TrapMapping gives them, with `host` (the datagram's source, as the transport writes it)
    // standing in when no snmpTrapAddress.0 is carried; the lists get the trap's own bindings only
    // (the ones the fields take are not rendered).
    bool parseNotification(const std::string& bytes);

private:
    void padValues();
    // Empties both lists, keeping their entries for reuse.
    void clearBindings();
    // Read a message that snmpMessageWellFormed accepts (any PDU but a v1 Trap; a v1 Trap), or an
    // SNMPv2-Trap or InformRequest that snmpNotificationWellFormed accepts, in one pass; false as
    // soon as they find the message is none, with no field changed but the bindings.
    bool readResponse(const std::string& bytes);
    bool readTrap(const std::string& bytes);
    bool readNotification(const std::string& bytes);
    // Appends the bindings of a binding list, each judged as it is read; for a notification, the
    // mapping takes the bindings of the v1 fields, which are then not appended. False for a list that
    // is not well formed.
    bool readBindings(std::string_view list, V1TrapMapping* notification);
    // The next entries of the lists, their texts' memory taken from the spare entries.
    std::string& newOid();
    SNMPValue& newValue();

    // Entries of emptied lists, kept so that the next parse reuses their texts' memory.
    std::vector<std::string> spareOids_;
    std::vector<SNMPValue> spareValues_;
    // Reused for the content bytes of an encoding.
    std::string scratch_;
    // The v1 trap fields of the last notification read, whose texts trade places with the record's.
    V1TrapParameters mapped_;
};
