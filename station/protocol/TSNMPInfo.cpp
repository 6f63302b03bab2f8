#include "protocol/TSNMPInfo.h"

#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"

#include <algorithm>
#include <cstring>

namespace {

// The content bytes of a value item and the tag it goes out under.
std::string valueContent(const SNMPValue& value, std::uint8_t& tag)
{
    tag = value.tag == 0 ? ValueTag::OctetString : value.tag;
    switch (tag) {
    case ValueTag::Integer:
        return berEncodeSigned(textToInt32(value.text));
    case ValueTag::Null:
        return std::string();
    case ValueTag::ObjectId:
        return oidTextToBytes(value.text);
    case ValueTag::IpAddress:
        return ipTextToBytes(value.text);
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        return berEncodeUnsigned(static_cast<std::uint32_t>(textToInt32(value.text)));
    default:
        return value.text;
    }
}

// Writes items through a pointer into a message whose size is known in advance.
struct Writer {
    char* p;
    void header(std::uint8_t tag, std::size_t n)
    {
        *p++ = static_cast<char>(tag);
        if (n < 128) {
            *p++ = static_cast<char>(n);
            return;
        }
        int count = 0;
        for (std::size_t rest = n; rest != 0; rest >>= 8)
            ++count;
        *p++ = static_cast<char>(0x80 + count);
        for (int i = count - 1; i >= 0; --i)
            *p++ = static_cast<char>((n >> (8 * i)) & 0xFF);
    }
    void bytes(const std::string& s)
    {
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    // Small integer fields go out as one content byte holding their low 8 bits.
    void smallInteger(std::int32_t v)
    {
        *p++ = static_cast<char>(ValueTag::Integer);
        *p++ = 1;
        *p++ = static_cast<char>(v & 0xFF);
    }
};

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
    constexpr std::size_t maxSpare = 64;
    for (auto& oid : oidList)
        if (spare_.size() < maxSpare)
            spare_.push_back(std::move(oid));
    for (auto& value : valueList)
        if (spare_.size() < maxSpare)
            spare_.push_back(std::move(value.text));
    oidList.clear();
    valueList.clear();
}

std::string TSNMPInfo::takeSpare()
{
    if (spare_.empty())
        return std::string();
    std::string text = std::move(spare_.back());
    spare_.pop_back();
    return text;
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

void TSNMPInfo::addBinding(std::string oid, std::string value, std::uint8_t tag)
{
    padValues();
    oidList.push_back(std::move(oid));
    if (oidList.size() < valueList.size())
        valueList[oidList.size() - 1] = SNMPValue{std::move(value), tag};
    else
        valueList.push_back(SNMPValue{std::move(value), tag});
}

std::string TSNMPInfo::encode()
{
    padValues();
    // Each binding is SEQUENCE { OID item, value item }; every length is known before writing.
    struct Encoded {
        std::string oid;
        std::string value;
        std::uint8_t tag;
        std::size_t content;
    };
    // Requests carry one binding: no allocation for the list in that case.
    Encoded few[2];
    std::vector<Encoded> many;
    Encoded* encoded = few;
    if (oidList.size() > std::size(few)) {
        many.resize(oidList.size());
        encoded = many.data();
    }
    std::size_t bindingsSize = 0;
    for (std::size_t i = 0; i < oidList.size(); ++i) {
        Encoded& e = encoded[i];
        e.oid = oidTextToBytes(oidList[i]);
        e.value = valueContent(valueList[i], e.tag);
        e.content = berHeaderSize(e.oid.size()) + e.oid.size() + berHeaderSize(e.value.size()) + e.value.size();
        bindingsSize += berHeaderSize(e.content) + e.content;
    }
    const std::size_t pduContent = 9 + berHeaderSize(bindingsSize) + bindingsSize;
    const std::size_t messageContent =
        3 + berHeaderSize(community.size()) + community.size() + berHeaderSize(pduContent) + pduContent;
    std::string message(berHeaderSize(messageContent) + messageContent, '\0');
    Writer w {message.data()};
    w.header(ValueTag::Sequence, messageContent);
    w.smallInteger(version);
    w.header(ValueTag::OctetString, community.size());
    w.bytes(community);
    w.header(static_cast<std::uint8_t>(pduType & 0xFF), pduContent);
    w.smallInteger(requestId);
    w.smallInteger(errorStatus);
    w.smallInteger(errorIndex);
    w.header(ValueTag::Sequence, bindingsSize);
    for (std::size_t i = 0; i < oidList.size(); ++i) {
        const Encoded& e = encoded[i];
        w.header(ValueTag::Sequence, e.content);
        w.header(ValueTag::ObjectId, e.oid.size());
        w.bytes(e.oid);
        w.header(e.tag, e.value.size());
        w.bytes(e.value);
    }
    return message;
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
    BerItem oid;
    BerItem value;
    while (pos < end) {
        const std::size_t before = pos;
        berSkipItem(bytes, pos);
        if (pos == before)
            break;
        oid.text = takeSpare();
        berReadItem(bytes, pos, oid);
        const std::size_t afterOid = pos;
        value.text = takeSpare();
        berReadItem(bytes, pos, value);
        addBinding(std::move(oid.text), std::move(value.text), value.tag);
        if (pos == afterOid)
            break;
    }
}

void TSNMPInfo::parseResponse(const std::string& bytes)
{
    std::size_t end = 0;
    std::size_t pos = openMessage(bytes, end);
    version = textToInt32(berReadItem(bytes, pos).text);
    community = std::move(berReadItem(bytes, pos).text);
    pduType = textToInt32(berReadItem(bytes, pos).text);
    requestId = textToInt32(berReadItem(bytes, pos).text);
    errorStatus = textToInt32(berReadItem(bytes, pos).text);
    errorIndex = textToInt32(berReadItem(bytes, pos).text);
    berSkipItem(bytes, pos);
    parseBindings(bytes, pos, end);
}

bool TSNMPInfo::parseTrap(const std::string& bytes)
{
    std::size_t end = 0;
    std::size_t pos = openMessage(bytes, end);
    version = textToInt32(berReadItem(bytes, pos).text);
    community = std::move(berReadItem(bytes, pos).text);
    pduType = textToInt32(berReadItem(bytes, pos).text, ValueTag::Trap);
    enterprise = std::move(berReadItem(bytes, pos).text);
    host = std::move(berReadItem(bytes, pos).text);
    genericTrap = textToInt32(berReadItem(bytes, pos).text);
    specificTrap = textToInt32(berReadItem(bytes, pos).text);
    timeStamp = textToUInt32(berReadItem(bytes, pos).text);
    berSkipItem(bytes, pos);
    parseBindings(bytes, pos, end);
    return true;
}
