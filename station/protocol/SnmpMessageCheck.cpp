#include "protocol/SnmpMessageCheck.h"

#include "protocol/Ber.h"

namespace {

// Reads items strictly: definite lengths of at most four length bytes, content inside the data.
struct Reader {
    std::string_view data;

    bool atEnd() const { return data.empty(); }

    // The next item's tag and content; false when there is none that fits.
    bool item(std::uint8_t& tag, std::string_view& content)
    {
        if (data.size() < 2)
            return false;
        tag = static_cast<std::uint8_t>(data[0]);
        std::size_t n = static_cast<std::uint8_t>(data[1]);
        std::size_t pos = 2;
        if (n & 0x80) {
            const std::size_t count = n & 0x7F;
            if (count == 0 || count > 4 || data.size() - pos < count)
                return false;
            n = 0;
            for (std::size_t i = 0; i < count; ++i)
                n = (n << 8) | static_cast<std::uint8_t>(data[pos++]);
        }
        if (n > data.size() - pos)
            return false;
        content = data.substr(pos, n);
        data.remove_prefix(pos + n);
        return true;
    }

    bool expect(std::uint8_t wanted, std::string_view& content)
    {
        std::uint8_t tag = 0;
        return item(tag, content) && tag == wanted;
    }

    // An item of the tag whose content has minBytes to maxBytes bytes.
    bool sized(std::uint8_t wanted, std::size_t minBytes, std::size_t maxBytes)
    {
        std::string_view content;
        return expect(wanted, content) && content.size() >= minBytes && content.size() <= maxBytes;
    }
};

bool oidContentValid(std::string_view content)
{
    return !content.empty() && !(static_cast<std::uint8_t>(content.back()) & 0x80);
}

bool valueValid(std::uint8_t tag, std::string_view content)
{
    switch (tag) {
    case ValueTag::Integer:
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        return !content.empty() && content.size() <= 5;
    case ValueTag::Counter64:
        return !content.empty() && (content.size() <= 8 || (content.size() == 9 && content[0] == 0));
    case ValueTag::IpAddress:
        return content.size() == 4;
    case ValueTag::OctetString:
    case ValueTag::Opaque:
        return true;
    case ValueTag::ObjectId:
        return oidContentValid(content);
    case ValueTag::Null:
    case ValueTag::NoSuchObject:
    case ValueTag::NoSuchInstance:
    case ValueTag::EndOfMibView:
        return content.empty();
    default:
        return false;
    }
}

bool bindingListValid(Reader& pdu)
{
    std::string_view list;
    if (!pdu.expect(ValueTag::Sequence, list) || !pdu.atEnd())
        return false;
    Reader bindings {list};
    while (!bindings.atEnd()) {
        std::string_view binding;
        if (!bindings.expect(ValueTag::Sequence, binding))
            return false;
        Reader parts {binding};
        std::string_view oid;
        std::string_view value;
        std::uint8_t tag = 0;
        if (!parts.expect(ValueTag::ObjectId, oid) || !oidContentValid(oid) || !parts.item(tag, value) ||
            !valueValid(tag, value) || !parts.atEnd())
            return false;
    }
    return true;
}

// Reads the header of a message: version item, community item and the PDU's tag and content.
bool openMessage(std::string_view bytes, std::string_view& version, std::string_view& community, std::uint8_t& pduTag,
                 std::string_view& pdu)
{
    Reader outer {bytes};
    std::string_view message;
    if (!outer.expect(ValueTag::Sequence, message) || !outer.atEnd())
        return false;
    Reader fields {message};
    std::string_view content;
    const std::string_view start = fields.data;
    if (!fields.expect(ValueTag::Integer, content) || content.size() != 1 || content[0] < 0 || content[0] > 1)
        return false;
    version = start.substr(0, start.size() - fields.data.size());
    const std::string_view afterVersion = fields.data;
    if (!fields.expect(ValueTag::OctetString, content))
        return false;
    community = afterVersion.substr(0, afterVersion.size() - fields.data.size());
    return fields.item(pduTag, pdu) && fields.atEnd();
}

} // namespace

bool snmpMessageWellFormed(std::string_view bytes)
{
    std::string_view version;
    std::string_view community;
    std::string_view content;
    std::uint8_t tag = 0;
    if (!openMessage(bytes, version, community, tag, content))
        return false;
    const bool v1 = version.back() == 0;
    Reader pdu {content};
    switch (tag) {
    case ValueTag::GetRequest:
    case ValueTag::GetNextRequest:
    case ValueTag::GetResponse:
    case ValueTag::SetRequest:
        break;
    case ValueTag::Trap: {
        std::string_view enterprise;
        return v1 && pdu.expect(ValueTag::ObjectId, enterprise) && oidContentValid(enterprise) &&
            pdu.sized(ValueTag::IpAddress, 4, 4) && pdu.sized(ValueTag::Integer, 1, 5) &&
            pdu.sized(ValueTag::Integer, 1, 5) && pdu.sized(ValueTag::TimeTicks, 1, 5) && bindingListValid(pdu);
    }
    case ValueTag::GetBulkRequest:
    case ValueTag::InformRequest:
    case ValueTag::SNMPv2Trap:
        if (v1)
            return false;
        break;
    default:
        return false;
    }
    return pdu.sized(ValueTag::Integer, 1, 4) && pdu.sized(ValueTag::Integer, 1, 4) &&
        pdu.sized(ValueTag::Integer, 1, 4) && bindingListValid(pdu);
}

std::uint8_t snmpPduTag(const std::string& bytes)
{
    std::size_t pos = bytes.empty() ? 0 : 1;
    berDecodeLength(bytes, pos);
    berSkipItem(bytes, pos);
    berSkipItem(bytes, pos);
    return pos < bytes.size() ? static_cast<std::uint8_t>(bytes[pos]) : 0;
}

std::string informAcknowledgement(std::string_view inform)
{
    if (!snmpMessageWellFormed(inform))
        return {};
    std::string_view version;
    std::string_view community;
    std::string_view content;
    std::uint8_t tag = 0;
    openMessage(inform, version, community, tag, content);
    if (tag != ValueTag::InformRequest)
        return {};
    Reader pdu {content};
    std::string_view requestId;
    pdu.expect(ValueTag::Integer, requestId);
    const std::string_view requestIdItem = content.substr(0, content.size() - pdu.data.size());
    std::string_view skipped;
    pdu.item(tag, skipped);
    pdu.item(tag, skipped);
    const std::string_view bindingList = pdu.data;

    const std::string_view noError("\x02\x01\x00\x02\x01\x00", 6);
    const std::size_t pduSize = requestIdItem.size() + noError.size() + bindingList.size();
    const std::size_t messageSize = version.size() + community.size() + berHeaderSize(pduSize) + pduSize;
    std::string out;
    out.reserve(berHeaderSize(messageSize) + messageSize);
    berAppendHeader(out, ValueTag::Sequence, messageSize);
    out += version;
    out += community;
    berAppendHeader(out, ValueTag::GetResponse, pduSize);
    out += requestIdItem;
    out += noError;
    out += bindingList;
    return out;
}
