#pragma once

// One SNMP message (v1, or v2c beside it) as plain fields plus its variable bindings: builds a request's
// bytes and fills itself from a received response, trap or notification. Owned by its TIdSNMP client.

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
    std::int32_t specificTrap = 0;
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

    // The message bytes. A v1 message (version 0) carries the low 8 bits of request-id, error-status and
    // error-index in one byte each; any other version carries them whole.
    std::string encode();
    void parseResponse(const std::string& bytes);
    bool parseTrap(const std::string& bytes);
    // Fills the record from a received notification. An SNMPv2-Trap or InformRequest must be a
    // well-formed v2c message (snmpMessageWellFormed); its request-id and PDU type are kept, and the
    // v1 trap fields (enterprise, codes, time-stamp, agent address in `host`) come from its bindings
    // as mapV2NotificationToV1 gives them, with `host` (the datagram's source, as the transport writes
    // it) standing in when no snmpTrapAddress.0 is carried; the lists keep the trap's own bindings.
    // False for a malformed one (the record then holds no bindings of it) or one without snmpTrapOID.0
    // (the record holds all of its bindings). Anything else is parsed by parseTrap, as always.
    bool parseNotification(const std::string& bytes);

private:
    void padValues();
    // Reads the outer header; returns the read position and sets `end` to the end of the content.
    std::size_t openMessage(const std::string& bytes, std::size_t& end) const;
    void parseBindings(const std::string& bytes, std::size_t pos, std::size_t end);

    // Entries of emptied lists, kept so that the next parse reuses their texts' memory.
    std::vector<std::string> spareOids_;
    std::vector<SNMPValue> spareValues_;
    // Reused for the text of header items read as numbers and for the content bytes of an encoding.
    std::string scratch_;
};
