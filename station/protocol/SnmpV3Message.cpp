/*
 * Builds and reads SNMP messages in BER. Encoding works from the inside out, because each item's
 * length stands before its content: parts are gathered in strings, then wrapped. Parsing goes the
 * other way, peeling one container at a time with a BerReader. Both directions of the v3 code
 * report where the authentication parameters lie, so that a caller can work on those bytes in
 * place. The parsers write into the caller's object as they go, so after a false result its fields
 * may be partly filled.
 */
#include "protocol/SnmpV3Message.h"

#include "protocol/Ber.h"
#include "protocol/BerReader.h"

namespace {

constexpr std::int64_t maxInt32 = 2147483647;

void appendInteger(std::string& out, std::int32_t v)
{
    out += berWrap(berEncodeSigned(v), ValueTag::Integer);
}

void appendOctets(std::string& out, std::string_view bytes)
{
    berAppendHeader(out, ValueTag::OctetString, bytes.size());
    out += bytes;
}

bool readInt32(BerReader& reader, std::int64_t low, std::int32_t& out)
{
    std::int64_t v = 0;
    // The range is checked on the 64-bit value first, so the narrowing below loses nothing; on
    // failure out keeps its old value.
    if (!reader.integer(low, maxInt32, v))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

bool readOctets(BerReader& reader, std::size_t maxLength, std::string& out)
{
    std::string_view content;
    if (!reader.take(ValueTag::OctetString, content) || content.size() > maxLength)
        return false;
    out.assign(content);
    return true;
}

// An engine ID as RFC 3411 allows it, or empty (not known yet).
bool readEngineId(BerReader& reader, std::string& out)
{
    // The minimum is tested after the copy, so an ID of 3 bytes is refused but still left in out.
    return readOctets(reader, maxEngineIdLength, out) && (out.empty() || out.size() >= minEngineIdLength);
}

bool isPduTag(std::uint8_t tag)
{
    return tag >= ValueTag::GetRequest && tag <= reportPduTag;
}

bool parseUsmParameters(std::string_view bytes, SnmpV3Message& m, std::size_t& authOffset)
{
    BerReader outer {bytes};
    std::string_view content;
    if (!outer.take(ValueTag::Sequence, content) || !outer.atEnd())
        return false;
    BerReader r {content};
    std::string_view auth;
    if (!readEngineId(r, m.engineId) || !readInt32(r, 0, m.boots) || !readInt32(r, 0, m.time) ||
        !readOctets(r, maxAdminStringLength, m.userName))
        return false;
    // Taken as a view instead of through readOctets, because the offset below is the distance
    // between this slice and the start of bytes.
    if (!r.take(ValueTag::OctetString, auth) || auth.size() > 64)
        return false;
    m.authParams.assign(auth);
    authOffset = static_cast<std::size_t>(auth.data() - bytes.data());
    return readOctets(r, 64, m.privParams) && r.atEnd();
}

} // namespace

SecurityLevel securityLevelOfFlags(std::uint8_t flags)
{
    if (!(flags & MsgFlag::auth))
        return SecurityLevel::noAuthNoPriv;
    return (flags & MsgFlag::priv) ? SecurityLevel::authPriv : SecurityLevel::authNoPriv;
}

std::uint8_t flagsOfSecurityLevel(SecurityLevel level)
{
    switch (level) {
    case SecurityLevel::authNoPriv:
        return MsgFlag::auth;
    case SecurityLevel::authPriv:
        return MsgFlag::auth | MsgFlag::priv;
    default:
        return 0;
    }
}

std::string encodeScopedPdu(const ScopedPdu& scoped)
{
    std::string content;
    content.reserve(scoped.contextEngineId.size() + scoped.contextName.size() + scoped.pdu.size() + 8);
    appendOctets(content, scoped.contextEngineId);
    appendOctets(content, scoped.contextName);
    content += scoped.pdu;
    return berWrap(content, ValueTag::Sequence);
}

bool parseScopedPdu(std::string_view bytes, ScopedPdu& scoped, bool padded)
{
    BerReader outer {bytes};
    std::string_view content;
    if (!outer.take(ValueTag::Sequence, content) || (!padded && !outer.atEnd()))
        return false;
    BerReader r {content};
    if (!readEngineId(r, scoped.contextEngineId) ||
        !readOctets(r, maxAdminStringLength, scoped.contextName))
        return false;
    // Remembered before next moves the reader on, so that the tag and length are kept too; the
    // atEnd check then proves that this view is exactly one PDU.
    const std::string_view pdu = r.data;
    std::uint8_t tag = 0;
    std::string_view pduContent;
    if (!r.next(tag, pduContent) || !isPduTag(tag) || !r.atEnd())
        return false;
    scoped.pdu.assign(pdu);
    return true;
}

std::string encodeV3Message(const SnmpV3Message& m, std::size_t* authOffset)
{
    std::string usm;
    appendOctets(usm, m.engineId);
    appendInteger(usm, m.boots);
    appendInteger(usm, m.time);
    appendOctets(usm, m.userName);
    // Header and content are written separately so that the offset can be noted between them. With
    // empty strings and zero boots and time it is 2 + 3 + 3 + 2 + 2 = 12.
    berAppendHeader(usm, ValueTag::OctetString, m.authParams.size());
    const std::size_t authInUsm = usm.size();
    usm += m.authParams;
    appendOctets(usm, m.privParams);
    const std::string usmSequence = berWrap(usm, ValueTag::Sequence);

    std::string header;
    appendInteger(header, m.msgId);
    appendInteger(header, m.maxSize);
    appendOctets(header, std::string_view(reinterpret_cast<const char*>(&m.flags), 1));
    appendInteger(header, m.securityModel);

    std::string prefix;
    appendInteger(prefix, SnmpVersion::V3);
    prefix += berWrap(header, ValueTag::Sequence);
    berAppendHeader(prefix, ValueTag::OctetString, usmSequence.size());
    // The wrapped sequence is longer than usm by just its own header, and usm starts after that:
    // 16 - 14 = 2 bytes into the sequence in the example above.
    const std::size_t usmAt = prefix.size() + (usmSequence.size() - usm.size());

    std::string data;
    // The flag alone picks the payload: with it set, encryptedPdu must already hold the ciphertext
    // and scoped is ignored.
    if (m.flags & MsgFlag::priv)
        appendOctets(data, m.encryptedPdu);
    else
        data = encodeScopedPdu(m.scoped);

    const std::size_t contentSize = prefix.size() + usmSequence.size() + data.size();
    std::string out;
    out.reserve(berHeaderSize(contentSize) + contentSize);
    berAppendHeader(out, ValueTag::Sequence, contentSize);
    // At this point out holds only the outer header, so its size is the shift that prefix and
    // everything after it get.
    if (authOffset)
        *authOffset = out.size() + usmAt + authInUsm;
    out += prefix;
    out += usmSequence;
    out += data;
    return out;
}

bool parseV3Message(std::string_view bytes, SnmpV3Message& m, std::size_t* authOffset)
{
    BerReader outer {bytes};
    std::string_view content;
    if (!outer.take(ValueTag::Sequence, content) || !outer.atEnd())
        return false;
    BerReader r {content};
    std::int32_t version = 0;
    if (!readInt32(r, 0, version) || version != SnmpVersion::V3)
        return false;
    std::string_view header;
    if (!r.take(ValueTag::Sequence, header))
        return false;
    BerReader h {header};
    std::string_view flags;
    if (!readInt32(h, 0, m.msgId) || !readInt32(h, 484, m.maxSize) || !h.take(ValueTag::OctetString, flags) ||
        flags.size() != 1 || !readInt32(h, 1, m.securityModel) || !h.atEnd())
        return false;
    m.flags = static_cast<std::uint8_t>(flags[0]);
    if (m.securityModel != usmSecurityModel || ((m.flags & MsgFlag::priv) && !(m.flags & MsgFlag::auth)))
        return false;
    std::string_view usm;
    std::size_t authInUsm = 0;
    if (!r.take(ValueTag::OctetString, usm) || !parseUsmParameters(usm, m, authInUsm))
        return false;
    if (authOffset)
        *authOffset = static_cast<std::size_t>(usm.data() - bytes.data()) + authInUsm;
    // A reused message must not keep the payload of an earlier one, since only one of the two
    // forms is filled below.
    m.encryptedPdu.clear();
    m.scoped = ScopedPdu();
    if (m.flags & MsgFlag::priv) {
        std::string_view encrypted;
        if (!r.take(ValueTag::OctetString, encrypted))
            return false;
        m.encryptedPdu.assign(encrypted);
        return r.atEnd();
    }
    return parseScopedPdu(r.data, m.scoped, false);
}

std::int32_t snmpMessageVersion(std::string_view bytes)
{
    BerReader outer {bytes};
    std::string_view content;
    std::uint8_t tag = 0;
    // Bytes after the sequence are tolerated and the number is not limited to known versions: a 5
    // comes back as 5.
    if (!outer.next(tag, content) || tag != ValueTag::Sequence)
        return -1;
    BerReader r {content};
    std::int64_t version = 0;
    return r.integer(0, maxInt32, version) ? static_cast<std::int32_t>(version) : -1;
}

std::string pduOfMessage(std::string_view message)
{
    BerReader outer {message};
    std::string_view content;
    std::string_view skipped;
    if (!outer.take(ValueTag::Sequence, content))
        return {};
    BerReader r {content};
    // A v3 message stops here: its second item is a SEQUENCE, not the OCTET STRING of a community.
    if (!r.take(ValueTag::Integer, skipped) || !r.take(ValueTag::OctetString, skipped))
        return {};
    const std::string_view pdu = r.data;
    std::uint8_t tag = 0;
    if (!r.next(tag, skipped) || !isPduTag(tag) || !r.atEnd())
        return {};
    return std::string(pdu);
}

std::string v2cMessageOfPdu(std::string_view pdu)
{
    // The length is given because the last byte is zero: measured as a C string, the view would
    // lose it.
    static constexpr std::string_view head("\x02\x01\x01\x04\x00", 5);
    std::string out;
    out.reserve(pdu.size() + head.size() + 6);
    berAppendHeader(out, ValueTag::Sequence, head.size() + pdu.size());
    out += head;
    out += pdu;
    return out;
}

bool summarizePdu(std::string_view pdu, PduSummary& summary)
{
    BerReader outer {pdu};
    std::string_view content;
    std::string_view skipped;
    if (!outer.next(summary.tag, content) || !isPduTag(summary.tag) || !outer.atEnd())
        return false;
    BerReader r {content};
    std::int64_t requestId = 0;
    std::string_view list;
    // A request-id may be negative, so the whole 32-bit range is taken; the two integers after it
    // must be present but are not decoded.
    if (!r.integer(-maxInt32 - 1, maxInt32, requestId) || !r.take(ValueTag::Integer, skipped) ||
        !r.take(ValueTag::Integer, skipped) || !r.take(ValueTag::Sequence, list) || !r.atEnd())
        return false;
    summary.requestId = static_cast<std::int32_t>(requestId);
    // Cleared before the early return, so an empty binding list gives true with an empty firstOid
    // even in a reused summary.
    summary.firstOid.clear();
    BerReader bindings {list};
    if (bindings.atEnd())
        return true;
    std::string_view binding;
    std::string_view oid;
    if (!bindings.take(ValueTag::Sequence, binding))
        return false;
    BerReader parts {binding};
    // Only the name of the first binding is looked at; its value and later bindings are not
    // checked.
    if (!parts.take(ValueTag::ObjectId, oid) || oid.empty())
        return false;
    summary.firstOid = oidBytesToText(oid);
    return true;
}
