#include "protocol/TSNMPInfo.h"

#include "protocol/Ber.h"
#include "protocol/BerReader.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TrapMapping.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// The tag a value goes out under; for anything but a plain text, appends its content bytes to `out`
// and returns true.
bool appendValueContent(std::string& out, const SNMPValue& value, std::uint8_t& tag)
{
    tag = value.tag == 0 ? ValueTag::OctetString : value.tag;
    switch (tag) {
    case ValueTag::Integer:
        out += berEncodeSigned(textToInt32(value.text));
        return true;
    case ValueTag::Null:
    case ValueTag::NoSuchObject:
    case ValueTag::NoSuchInstance:
    case ValueTag::EndOfMibView:
        return true;
    case ValueTag::ObjectId:
        oidTextAppendBytes(out, value.text);
        return true;
    case ValueTag::IpAddress:
        out += ipTextToBytes(value.text);
        return true;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks: {
        // An unsigned decimal text, or else the 32-bit pattern of a signed or "$" text.
        constexpr std::uint64_t notUnsigned = ~std::uint64_t(0);
        const std::uint64_t v = textToUInt64(value.text, notUnsigned);
        out += berEncodeUnsigned(v <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(v)
                                                  : static_cast<std::uint32_t>(textToInt32(value.text)));
        return true;
    }
    case ValueTag::Counter64:
        out += berEncodeUnsigned64(textToUInt64(value.text));
        return true;
    case ValueTag::Opaque: {
        // Its text is hexadecimal, as the reader renders it; any other text goes as its bytes.
        std::string bytes;
        out += hexTextToBytes(value.text, bytes) ? bytes : value.text;
        return true;
    }
    default:
        return false;
    }
}

// The value of an INTEGER's content of one to four bytes.
std::int32_t signedValue(std::string_view content)
{
    std::uint32_t v = static_cast<std::uint8_t>(content[0]) & 0x80 ? 0xFFFFFFFFu : 0u;
    for (char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return static_cast<std::int32_t>(v);
}

// An unsigned value's content (at most four bytes, or five led by 00).
std::uint32_t unsignedValue(std::string_view content)
{
    std::uint32_t v = 0;
    for (char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

// An INTEGER item of one to four content bytes, read into `value`.
bool integerField(BerReader& reader, std::int32_t& value)
{
    std::string_view content;
    if (!reader.take(ValueTag::Integer, content) || !berValueContentValid(ValueTag::Integer, content))
        return false;
    value = signedValue(content);
    return true;
}

// Opens a message strictly: a SEQUENCE with nothing after it, of the version INTEGER (one content
// byte, 0 or 1), the community OCTET STRING and one PDU item. `header` gets the version's and the
// community's contents.
bool openStrict(std::string_view bytes, std::string_view (&header)[2], std::uint8_t& pduTag, std::string_view& pdu)
{
    BerReader outer {bytes};
    std::string_view message;
    if (!outer.take(ValueTag::Sequence, message) || !outer.atEnd())
        return false;
    BerReader fields {message};
    return fields.take(ValueTag::Integer, header[0]) && header[0].size() == 1 && header[0][0] >= 0 &&
        header[0][0] <= 1 && fields.take(ValueTag::OctetString, header[1]) && fields.next(pduTag, pdu) &&
        fields.atEnd();
}

// Most entries of emptied lists kept for reuse.
constexpr std::size_t maxSpare = 64;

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
    void bytes(std::string_view s)
    {
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
    }
    // A whole INTEGER item in its shortest two's-complement form.
    void integer(std::int32_t v)
    {
        const std::size_t n = integerSize(v);
        *p++ = static_cast<char>(ValueTag::Integer);
        *p++ = static_cast<char>(n);
        for (std::size_t i = n; i-- > 0;)
            *p++ = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
    }
    static std::size_t integerSize(std::int32_t v)
    {
        std::size_t n = 1;
        while (n < 4 && (v < -(std::int32_t(1) << (8 * n - 1)) || v >= (std::int32_t(1) << (8 * n - 1))))
            ++n;
        return n;
    }
};

} // namespace

std::string_view errorStatusName(std::int32_t status)
{
    static constexpr std::string_view names[] = {
        "noError", "tooBig", "noSuchName", "badValue", "readOnly", "genErr",
        "noAccess", "wrongType", "wrongLength", "wrongEncoding", "wrongValue", "noCreation", "inconsistentValue",
        "resourceUnavailable", "commitFailed", "undoFailed", "authorizationError", "notWritable", "inconsistentName",
    };
    return status >= 0 && static_cast<std::size_t>(status) < std::size(names) ? names[status] : std::string_view();
}

TSNMPInfo::TSNMPInfo(TIdSNMP& owner) : client(owner) {}

void TSNMPInfo::setGetBulk(std::int32_t nonRepeaters, std::int32_t maxRepetitions)
{
    version = SnmpVersion::V2c;
    pduType = ValueTag::GetBulkRequest;
    errorStatus = nonRepeaters;
    errorIndex = maxRepetitions;
}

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
    // The emptied entries are kept for the next parse: handed over whole when nothing is kept yet,
    // otherwise moved over up to a bound so that one huge message does not pin its memory.
    auto keep = [](auto& list, auto& spare) {
        if (spare.empty() && list.size() <= maxSpare) {
            spare.swap(list);
        } else {
            for (auto& entry : list)
                if (spare.size() < maxSpare)
                    spare.push_back(std::move(entry));
        }
        list.clear();
    };
    keep(oidList, spareOids_);
    keep(valueList, spareValues_);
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
    // Each binding is SEQUENCE { OID item, value item }; every length is known before writing. The
    // OID bytes and converted values go into one reused buffer, texts are written from the list.
    struct Encoded {
        std::size_t oid;
        std::size_t oidSize;
        std::size_t value;
        std::size_t valueSize;
        bool ownText;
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
    std::string& buffer = scratch_;
    buffer.clear();
    std::size_t bindingsSize = 0;
    for (std::size_t i = 0; i < oidList.size(); ++i) {
        Encoded& e = encoded[i];
        e.oid = buffer.size();
        oidTextAppendBytes(buffer, oidList[i]);
        e.oidSize = buffer.size() - e.oid;
        e.value = buffer.size();
        e.ownText = !appendValueContent(buffer, valueList[i], e.tag);
        e.valueSize = e.ownText ? valueList[i].text.size() : buffer.size() - e.value;
        e.content = berHeaderSize(e.oidSize) + e.oidSize + berHeaderSize(e.valueSize) + e.valueSize;
        bindingsSize += berHeaderSize(e.content) + e.content;
    }
    const std::size_t fieldsSize =
        6 + Writer::integerSize(requestId) + Writer::integerSize(errorStatus) + Writer::integerSize(errorIndex);
    const std::size_t pduContent = fieldsSize + berHeaderSize(bindingsSize) + bindingsSize;
    const std::size_t messageContent = 2 + Writer::integerSize(version) + berHeaderSize(community.size()) +
        community.size() + berHeaderSize(pduContent) + pduContent;
    std::string message(berHeaderSize(messageContent) + messageContent, '\0');
    Writer w {message.data()};
    w.header(ValueTag::Sequence, messageContent);
    w.integer(version);
    w.header(ValueTag::OctetString, community.size());
    w.bytes(community);
    w.header(static_cast<std::uint8_t>(pduType & 0xFF), pduContent);
    w.integer(requestId);
    w.integer(errorStatus);
    w.integer(errorIndex);
    w.header(ValueTag::Sequence, bindingsSize);
    const std::string_view contents = buffer;
    for (std::size_t i = 0; i < oidList.size(); ++i) {
        const Encoded& e = encoded[i];
        w.header(ValueTag::Sequence, e.content);
        w.header(ValueTag::ObjectId, e.oidSize);
        w.bytes(contents.substr(e.oid, e.oidSize));
        w.header(e.tag, e.valueSize);
        w.bytes(e.ownText ? std::string_view(valueList[i].text) : contents.substr(e.value, e.valueSize));
    }
    return message;
}

std::string& TSNMPInfo::newOid()
{
    if (spareOids_.empty())
        return oidList.emplace_back();
    std::string& oid = oidList.emplace_back(std::move(spareOids_.back()));
    spareOids_.pop_back();
    return oid;
}

SNMPValue& TSNMPInfo::newValue()
{
    // Paired as addBinding pairs them.
    if (oidList.size() < valueList.size())
        return valueList[oidList.size() - 1];
    if (spareValues_.empty())
        return valueList.emplace_back();
    SNMPValue& value = valueList.emplace_back(std::move(spareValues_.back()));
    spareValues_.pop_back();
    return value;
}

void TSNMPInfo::clearBindings()
{
    padValues();
    for (std::size_t i = 0; i < oidList.size() && spareOids_.size() < maxSpare; ++i)
        spareOids_.push_back(std::move(oidList[i]));
    for (std::size_t i = 0; i < valueList.size() && spareValues_.size() < maxSpare; ++i)
        spareValues_.push_back(std::move(valueList[i]));
    oidList.clear();
    valueList.clear();
}

bool TSNMPInfo::parseResponse(const std::string& bytes)
{
    if (!readResponse(bytes)) {
        clearBindings();
        return false;
    }
    return true;
}

bool TSNMPInfo::parseTrap(const std::string& bytes)
{
    if (!readTrap(bytes)) {
        clearBindings();
        return false;
    }
    return true;
}

bool TSNMPInfo::parseNotification(const std::string& bytes)
{
    if (snmpPduTag(bytes) == ValueTag::Trap)
        return parseTrap(bytes);
    if (!readNotification(bytes)) {
        clearBindings();
        return false;
    }
    return true;
}

bool TSNMPInfo::readResponse(const std::string& bytes)
{
    // One strict pass over the message, as snmpMessageWellFormed judges any PDU but a v1 Trap,
    // reading as it goes. The fields change only once the whole message is read.
    std::string_view header[2];
    std::string_view pdu;
    std::uint8_t tag = 0;
    if (!openStrict(bytes, header, tag, pdu) || !snmpPduOfVersion(tag, header[0][0] == 0))
        return false;
    BerReader fields {pdu};
    std::int32_t numbers[3] = {}; // request-id, error-status, error-index
    std::string_view list;
    if (!integerField(fields, numbers[0]) || !integerField(fields, numbers[1]) || !integerField(fields, numbers[2]) ||
        !fields.take(ValueTag::Sequence, list) || !fields.atEnd() || !readBindings(list, nullptr))
        return false;
    version = header[0][0];
    community.assign(header[1]);
    pduType = tag;
    requestId = numbers[0];
    errorStatus = numbers[1];
    errorIndex = numbers[2];
    return true;
}

bool TSNMPInfo::readTrap(const std::string& bytes)
{
    // One strict pass over the message, as snmpMessageWellFormed judges a Trap-PDU (RFC 1157),
    // reading as it goes. The fields change only once the whole message is read.
    std::string_view header[2];
    std::string_view pdu;
    std::uint8_t tag = 0;
    if (!openStrict(bytes, header, tag, pdu) || header[0] != std::string_view("\x00", 1) || tag != ValueTag::Trap)
        return false;
    BerReader fields {pdu};
    std::string_view content;
    std::int32_t generic = 0;
    std::int32_t specific = 0;
    if (!fields.take(ValueTag::ObjectId, content) || !berRenderOid(content, mapped_.enterprise) ||
        !fields.take(ValueTag::IpAddress, content) || !berValueContentValid(ValueTag::IpAddress, content))
        return false;
    berRenderValue(ValueTag::IpAddress, content, mapped_.agentAddress);
    std::string_view list;
    if (!integerField(fields, generic) || !integerField(fields, specific) ||
        !fields.take(ValueTag::TimeTicks, content) || !berValueContentValid(ValueTag::TimeTicks, content) ||
        !fields.take(ValueTag::Sequence, list) || !fields.atEnd() || !readBindings(list, nullptr))
        return false;
    version = SnmpVersion::V1;
    community.assign(header[1]);
    pduType = ValueTag::Trap;
    enterprise.swap(mapped_.enterprise);
    host.swap(mapped_.agentAddress);
    genericTrap = generic;
    specificTrap = specific;
    timeStamp = unsignedValue(content);
    return true;
}

bool TSNMPInfo::readNotification(const std::string& bytes)
{
    // One strict pass over the message, as snmpNotificationWellFormed judges it, reading as it goes.
    // The fields change only once the whole message is read.
    std::string_view header[2];
    std::string_view pdu;
    std::uint8_t tag = 0;
    if (!openStrict(bytes, header, tag, pdu) || header[0] != std::string_view("\x01", 1) ||
        (tag != ValueTag::SNMPv2Trap && tag != ValueTag::InformRequest))
        return false;
    BerReader fields {pdu};
    std::int32_t numbers[3] = {}; // request-id, error-status, error-index
    std::string_view list;
    V1TrapMapping mapping;
    if (!integerField(fields, numbers[0]) || !integerField(fields, numbers[1]) || !integerField(fields, numbers[2]) ||
        !fields.take(ValueTag::Sequence, list) || !fields.atEnd() || !readBindings(list, &mapping))
        return false;
    version = SnmpVersion::V2c;
    community.assign(header[1]);
    pduType = tag;
    requestId = numbers[0];
    errorStatus = numbers[1];
    errorIndex = numbers[2];
    mapping.fields(host, mapped_);
    enterprise.swap(mapped_.enterprise);
    host.swap(mapped_.agentAddress);
    genericTrap = mapped_.genericTrap;
    specificTrap = mapped_.specificTrap;
    timeStamp = mapped_.timeStamp;
    return true;
}

bool TSNMPInfo::readBindings(std::string_view list, V1TrapMapping* notification)
{
    padValues();
    BerReader bindings {list};
    std::uint8_t tag = 0;
    int i = 0;
    for (; !bindings.atEnd(); ++i) {
        std::string_view binding;
        std::string_view oid;
        std::string_view value;
        if (!bindings.take(ValueTag::Sequence, binding))
            return false;
        BerReader parts {binding};
        // An OID value is judged where it is read, the others here.
        if (!parts.take(ValueTag::ObjectId, oid) || !parts.next(tag, value) || !parts.atEnd() ||
            (tag != ValueTag::ObjectId && !berValueContentValid(tag, value)))
            return false;
        if (notification) {
            // sysUpTime.0 with TimeTicks, then snmpTrapOID.0 with an OBJECT IDENTIFIER (RFC 3416
            // 4.2.6, 4.2.7).
            if ((i == 0 && (oid != TrapOidBytes::SysUpTime || tag != ValueTag::TimeTicks)) ||
                (i == 1 && (oid != TrapOidBytes::SnmpTrapOid || tag != ValueTag::ObjectId)))
                return false;
            // A binding a v1 field takes (its name one of theirs, so valid) is never rendered.
            if (notification->take(oid, tag, value)) {
                if (tag == ValueTag::ObjectId && !berOidContentValid(value))
                    return false;
                continue;
            }
        }
        // The name is judged as it is rendered.
        if (!berRenderOid(oid, newOid()))
            return false;
        SNMPValue& kept = newValue();
        kept.tag = tag;
        if (tag != ValueTag::ObjectId)
            berRenderValue(tag, value, kept.text);
        else if (!berRenderOid(value, kept.text))
            return false;
    }
    return !notification || i >= 2;
}
