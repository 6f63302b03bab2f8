/*
 * Prepares SNMP messages as byte strings for tests. withRequestIdZero edits an encoded message at
 * computed offsets, while linkDownPdu has TIdSNMP's request encode a whole message and keeps only
 * the PDU.
 */
#include "support/SnmpBytes.h"

#include "protocol/Ber.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/TIdSNMP.h"

#include <stdexcept>

namespace vireo::test {

std::string withRequestIdZero(const std::string& message, std::int32_t* id)
{
    // SEQUENCE, version (02 01 v), community (04 n ...), then the PDU's tag and length.
    if (message.size() < 9 || static_cast<unsigned char>(message[1]) >= 0x80)
        throw std::invalid_argument("not a short SNMP message");
    // Index of the PDU's length byte: SEQUENCE header, version, community header, community text
    // and PDU tag. With "public" it is 2 + 3 + 2 + 6 + 1 = 14, so the request-id item starts at
    // 15.
    const std::size_t pduLength = 2 + 3 + 2 + static_cast<unsigned char>(message[6]) + 1;
    const std::size_t item = pduLength + 1;
    if (message.size() < item + 2 || message[item] != 0x02 || static_cast<unsigned char>(message[pduLength]) >= 0x80)
        throw std::invalid_argument("not a short SNMP message");
    const std::size_t size = static_cast<unsigned char>(message[item + 1]);
    if (size < 1 || size > 4 || message.size() < item + 2 + size)
        throw std::invalid_argument("no request-id");
    if (id) {
        // Starting with all bits set extends the sign of a short negative number: the single byte
        // FF gives -1, not 255.
        std::uint32_t v = static_cast<signed char>(message[item + 2]) < 0 ? 0xFFFFFFFFu : 0;
        for (std::size_t i = 0; i < size; ++i)
            v = (v << 8) | static_cast<unsigned char>(message[item + 2 + i]);
        *id = static_cast<std::int32_t>(v);
    }
    // The explicit 3 keeps the final zero byte, where a C string would end.
    std::string out = message.substr(0, item) + std::string("\x02\x01\x00", 3) + message.substr(item + 2 + size);
    // One content byte remains, so a 4-byte request-id takes 3 off both lengths.
    out[1] = static_cast<char>(static_cast<unsigned char>(out[1]) - (size - 1));
    out[pduLength] = static_cast<char>(static_cast<unsigned char>(out[pduLength]) - (size - 1));
    return out;
}

std::string linkDownPdu(std::uint8_t tag, std::int32_t requestId, bool withIfIndex)
{
    TIdSNMP client;
    TSNMPInfo& r = client.requestMsg;
    r.version = SnmpVersion::V2c;
    r.pduType = tag;
    r.requestId = requestId;
    r.addBinding("1.3.6.1.2.1.1.3.0", "4242", ValueTag::TimeTicks);
    r.addBinding("1.3.6.1.6.3.1.1.4.1.0", "1.3.6.1.6.3.1.1.5.3", ValueTag::ObjectId);
    if (withIfIndex)
        r.addBinding("1.3.6.1.2.1.2.2.1.1.2", "2", ValueTag::Integer);
    return pduOfMessage(r.encode());
}

} // namespace vireo::test
