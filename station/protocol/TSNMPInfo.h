#pragma once

// One SNMPv1 message as plain fields plus its variable bindings: builds a request's bytes and fills
// itself from a received response or trap. Owned by its TIdSNMP client.

#include <cstdint>
#include <string>
#include <vector>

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

    std::string encode();
    void parseResponse(const std::string& bytes);
    bool parseTrap(const std::string& bytes);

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
