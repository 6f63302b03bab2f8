#include "protocol/TSNMPInfo.h"

#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"

#include <algorithm>

namespace {

std::string encodeValue(const SNMPValue& value)
{
    const std::uint8_t tag = value.tag == 0 ? ValueTag::OctetString : value.tag;
    switch (tag) {
    case ValueTag::Integer:
        return berWrap(berEncodeSigned(textToInt32(value.text)), tag);
    case ValueTag::Null:
        return berWrap(std::string(), tag);
    case ValueTag::ObjectId:
        return berWrap(oidTextToBytes(value.text), tag);
    case ValueTag::IpAddress:
        return berWrap(ipTextToBytes(value.text), tag);
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        return berWrap(berEncodeUnsigned(static_cast<std::uint32_t>(textToInt32(value.text))), tag);
    default:
        return berWrap(value.text, tag);
    }
}

// Small integer fields go out as one content byte holding their low 8 bits.
std::string smallInteger(std::int32_t v)
{
    return std::string{ValueTag::Integer, 1, static_cast<char>(v & 0xFF)};
}

} // namespace

TSNMPInfo::TSNMPInfo(TIdSNMP& owner) : client(owner) {}

void TSNMPInfo::reset()
{
    version = 0;
    community = client.Community();
    port = (this == &client.trapMsg) ? client.TrapPort : client.Port;
    host = client.Host;
    pduType = 0;
    requestId = 0;
    errorStatus = 0;
    errorIndex = 0;
    oidList.clear();
    valueList.clear();
}

void TSNMPInfo::setCommunity(const std::string& text)
{
    if (text == community)
        return;
    reset();
    community = text;
}

void TSNMPInfo::padValues()
{
    if (valueList.size() < oidList.size())
        valueList.resize(oidList.size());
}

void TSNMPInfo::addBinding(const std::string& oid, const std::string& value, std::uint8_t tag)
{
    padValues();
    oidList.push_back(oid);
    if (oidList.size() < valueList.size())
        valueList[oidList.size() - 1] = SNMPValue{value, tag};
    else
        valueList.push_back(SNMPValue{value, tag});
}

std::string TSNMPInfo::encode()
{
    padValues();
    std::string bindings;
    for (std::size_t i = 0; i < oidList.size(); ++i)
        bindings += berWrap(berWrap(oidTextToBytes(oidList[i]), ValueTag::ObjectId) + encodeValue(valueList[i]),
                            ValueTag::Sequence);
    std::string pdu = smallInteger(requestId) + smallInteger(errorStatus) + smallInteger(errorIndex) +
        berWrap(bindings, ValueTag::Sequence);
    std::string message = smallInteger(version) + berWrap(community, ValueTag::OctetString) +
        berWrap(pdu, static_cast<std::uint8_t>(pduType & 0xFF));
    return berWrap(message, ValueTag::Sequence);
}

std::size_t TSNMPInfo::openMessage(const std::string& bytes, std::size_t& end) const
{
    std::size_t pos = std::min<std::size_t>(1, bytes.size());
    std::uint32_t length = berDecodeLength(bytes, pos);
    end = length > bytes.size() - pos ? bytes.size() : pos + length;
    return pos;
}

void TSNMPInfo::parseBindings(const std::string& bytes, std::size_t pos, std::size_t end)
{
    while (pos < end) {
        const std::size_t before = pos;
        berReadItem(bytes, pos);
        if (pos == before)
            break;
        BerItem oid = berReadItem(bytes, pos);
        const std::size_t afterOid = pos;
        BerItem value = berReadItem(bytes, pos);
        addBinding(oid.text, value.text, value.tag);
        if (pos == afterOid)
            break;
    }
}

void TSNMPInfo::parseResponse(const std::string& bytes)
{
    std::size_t end = 0;
    std::size_t pos = openMessage(bytes, end);
    version = textToInt32(berReadItem(bytes, pos).text);
    community = berReadItem(bytes, pos).text;
    pduType = textToInt32(berReadItem(bytes, pos).text);
    requestId = textToInt32(berReadItem(bytes, pos).text);
    errorStatus = textToInt32(berReadItem(bytes, pos).text);
    errorIndex = textToInt32(berReadItem(bytes, pos).text);
    berReadItem(bytes, pos);
    parseBindings(bytes, pos, end);
}

bool TSNMPInfo::parseTrap(const std::string& bytes)
{
    std::size_t end = 0;
    std::size_t pos = openMessage(bytes, end);
    version = textToInt32(berReadItem(bytes, pos).text);
    community = berReadItem(bytes, pos).text;
    pduType = textToInt32(berReadItem(bytes, pos).text, ValueTag::Trap);
    enterprise = berReadItem(bytes, pos).text;
    host = berReadItem(bytes, pos).text;
    genericTrap = textToInt32(berReadItem(bytes, pos).text);
    specificTrap = textToInt32(berReadItem(bytes, pos).text);
    timeStamp = textToUInt32(berReadItem(bytes, pos).text);
    berReadItem(bytes, pos);
    parseBindings(bytes, pos, end);
    return true;
}
