/*
 * Checks the BER structure of SNMP v1 and v2c messages and builds the answer to an inform. The
 * strict checks share one header walk: the outer sequence is opened, version and community are
 * kept as whole items, and the PDU's content is then read item by item. The notification check
 * runs the general check first, and the acknowledgement runs the notification check first, so
 * their later passes can leave read results untested. The views point into the caller's bytes,
 * which must outlive them.
 */
#include "protocol/SnmpMessageCheck.h"

#include "protocol/Ber.h"

namespace {

// Reads items strictly: definite lengths of at most four length bytes, content inside the data.
struct Reader {
    // The part not yet read; a successful item call moves its start forward, a failed one leaves
    // it.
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
        // Long form: the low seven bits count the length bytes, so 82 01 00 means 256 bytes of
        // content. A count of zero is the indefinite form and is refused.
        if (n & 0x80) {
            const std::size_t count = n & 0x7F;
            if (count == 0 || count > 4 || data.size() - pos < count)
                return false;
            n = 0;
            for (std::size_t i = 0; i < count; ++i)
                n = (n << 8) | static_cast<std::uint8_t>(data[pos++]);
        }
        // Compared with what remains rather than added to pos, so a huge length cannot wrap.
        if (n > data.size() - pos)
            return false;
        content = data.substr(pos, n);
        data.remove_prefix(pos + n);
        return true;
    }

    // The item is consumed even when its tag is not the wanted one, so a caller cannot retry with
    // another tag.
    bool expect(std::uint8_t wanted, std::string_view& content)
    {
        std::uint8_t tag = 0;
        return item(tag, content) && tag == wanted;
    }

    // An item of the value tag whose content is valid for it (berValueContentValid).
    bool value(std::uint8_t wanted)
    {
        std::string_view content;
        return expect(wanted, content) && berValueContentValid(wanted, content);
    }
};

bool bindingListValid(Reader& pdu)
{
    std::string_view list;
    if (!pdu.expect(ValueTag::Sequence, list) || !pdu.atEnd())
        return false;
    // An empty list passes; otherwise the bindings must fill it to the last byte.
    Reader bindings {list};
    while (!bindings.atEnd()) {
        std::string_view binding;
        if (!bindings.expect(ValueTag::Sequence, binding))
            return false;
        Reader parts {binding};
        std::string_view oid;
        std::string_view value;
        std::uint8_t tag = 0;
        if (!parts.expect(ValueTag::ObjectId, oid) || !berOidContentValid(oid) || !parts.item(tag, value) ||
            !berValueContentValid(tag, value) || !parts.atEnd())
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
    // What the reader consumed is the difference in sizes, so version holds tag, length and value,
    // ready to be copied into an answer.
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
    // openMessage allowed one content byte, 0 or 1, so the item's last byte is the version number.
    const bool v1 = version.back() == 0;
    Reader pdu {content};
    // The v1 trap has its own field layout, so it is settled before the common form with three
    // integers.
    if (tag == ValueTag::Trap)
        return v1 && pdu.value(ValueTag::ObjectId) && pdu.value(ValueTag::IpAddress) &&
            pdu.value(ValueTag::Integer) && pdu.value(ValueTag::Integer) && pdu.value(ValueTag::TimeTicks) &&
            bindingListValid(pdu);
    return snmpPduOfVersion(tag, v1) && pdu.value(ValueTag::Integer) && pdu.value(ValueTag::Integer) &&
        pdu.value(ValueTag::Integer) && bindingListValid(pdu);
}

// Trap is not listed and yields false for either version; snmpMessageWellFormed deals with it
// beforehand.
bool snmpPduOfVersion(std::uint8_t tag, bool v1)
{
    switch (tag) {
    case ValueTag::GetRequest:
    case ValueTag::GetNextRequest:
    case ValueTag::GetResponse:
    case ValueTag::SetRequest:
        return true;
    case ValueTag::GetBulkRequest:
    case ValueTag::InformRequest:
    case ValueTag::SNMPv2Trap:
        return !v1;
    default:
        return false;
    }
}

bool snmpNotificationWellFormed(std::string_view bytes)
{
    std::string_view version;
    std::string_view community;
    std::string_view content;
    std::uint8_t tag = 0;
    if (!snmpMessageWellFormed(bytes) || !openMessage(bytes, version, community, tag, content) ||
        (tag != ValueTag::SNMPv2Trap && tag != ValueTag::InformRequest))
        return false;
    Reader pdu {content};
    std::string_view skipped;
    std::string_view list;
    for (int i = 0; i < 3; ++i) // request-id, error-status, error-index
        pdu.item(tag, skipped);
    pdu.item(tag, list);
    // sysUpTime.0 (1.3.6.1.2.1.1.3.0) with TimeTicks, then snmpTrapOID.0 (1.3.6.1.6.3.1.1.4.1.0) with
    // an OBJECT IDENTIFIER.
    const struct {
        std::string_view oid;
        std::uint8_t tag;
    } lead[] = {{std::string_view("\x2B\x06\x01\x02\x01\x01\x03\x00", 8), ValueTag::TimeTicks},
                {std::string_view("\x2B\x06\x01\x06\x03\x01\x01\x04\x01\x00", 10), ValueTag::ObjectId}};
    Reader bindings {list};
    for (const auto& wanted : lead) {
        std::string_view binding;
        std::string_view oid;
        std::string_view value;
        // With fewer than two bindings this fails and leaves binding empty, and the expect below
        // then makes the check return false.
        bindings.item(tag, binding);
        Reader parts {binding};
        if (!parts.expect(ValueTag::ObjectId, oid) || oid != wanted.oid || !parts.item(tag, value) || tag != wanted.tag)
            return false;
    }
    return true;
}

// Steps past the outer tag and length, then the version and community items, without the strict
// checks used above. The result is 0 when the walk reaches the end of the bytes.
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
    if (!snmpNotificationWellFormed(inform))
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
    // After three items the rest of the PDU is the whole binding list item, header included.
    const std::string_view bindingList = pdu.data;

    const std::string_view noError("\x02\x01\x00\x02\x01\x00", 6);
    const std::size_t pduSize = requestIdItem.size() + noError.size() + bindingList.size();
    // Sizes are worked out from the inside because each header's length depends on its content: a
    // 4-byte request-id item and 40 bytes of bindings make a PDU of 4 + 6 + 40 = 50 bytes.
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
