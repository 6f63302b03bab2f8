#include "protocol/IcmpEcho.h"

#include <cstring>

namespace {

std::uint8_t byteAt(const std::string& s, std::size_t i)
{
    return static_cast<std::uint8_t>(s[i]);
}

void putLE16(std::string& s, std::size_t at, std::uint16_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>(v >> 8);
}

std::uint16_t getLE16(const std::string& s, std::size_t at)
{
    return static_cast<std::uint16_t>(byteAt(s, at) | (byteAt(s, at + 1) << 8));
}

} // namespace

std::uint16_t internetChecksum(const std::string& bytes)
{
    // Words are summed as they lie in memory (little-endian here) and the result is stored the same
    // way, which gives the same bytes as the network-order computation.
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += static_cast<std::uint32_t>(byteAt(bytes, i)) | (static_cast<std::uint32_t>(byteAt(bytes, i + 1)) << 8);
    if (i < bytes.size())
        sum += byteAt(bytes, i);
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<std::uint16_t>(~sum & 0xFFFF);
}

std::string buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t tick,
                             const std::string& text)
{
    std::string packet(echoRequestSize, '\0');
    packet[0] = 8;
    putLE16(packet, 4, identifier);
    putLE16(packet, 6, sequence);
    putLE16(packet, 8, static_cast<std::uint16_t>(tick & 0xFFFF));
    putLE16(packet, 10, static_cast<std::uint16_t>(tick >> 16));
    std::size_t n = text.size() < 32 ? text.size() : 32;
    for (std::size_t i = 0; i < 32; ++i)
        packet[20 + i] = i < n ? text[i] : 'E';
    putLE16(packet, 2, internetChecksum(packet));
    return packet;
}

bool examineEchoDatagram(const std::string& datagram, std::uint16_t expectedSequence, TReplyStatus& status)
{
    const std::size_t n = datagram.size();
    if (n == 0) {
        status.byteCount = 0;
        status.sourceAddress = "0.0.0.0";
        status.icmpType = 0;
        status.sequence = expectedSequence;
        status.timeToLive = 0;
        status.outcome = TReplyStatusTypes::timedOut;
        return true;
    }
    const std::size_t ihl = (byteAt(datagram, 0) & 0x0F) * 4u;
    // Shorter than a minimal IPv4 header, the source address and TTL could not be read either.
    if (n < ihl + 8 || n < 20)
        throw IcmpError("Not enough bytes received");
    const std::uint8_t type = byteAt(datagram, ihl);
    TReplyStatusTypes outcome;
    std::size_t sequenceAt;
    switch (type) {
    case 8:
        return false;
    case 0:
        outcome = TReplyStatusTypes::echoReceived;
        sequenceAt = ihl + 6;
        break;
    case 3:
    case 11:
        outcome = type == 3 ? TReplyStatusTypes::unreachable : TReplyStatusTypes::ttlExpired;
        // The report quotes our request after its own 8 bytes; its IP header is taken to be as long
        // as the outer one.
        sequenceAt = ihl + 8 + ihl + 6;
        break;
    default:
        throw IcmpError("Non-echo type response received");
    }
    // A report too short to quote our sequence number cannot be matched to the echo.
    if (sequenceAt + 2 > n)
        return false;
    const auto sequence = static_cast<std::uint16_t>(byteAt(datagram, sequenceAt) | (byteAt(datagram, sequenceAt + 1) << 8));
    if (sequence != expectedSequence)
        return false;
    status.byteCount = static_cast<std::int32_t>(n);
    status.sourceAddress = std::to_string(byteAt(datagram, 12)) + "." + std::to_string(byteAt(datagram, 13)) + "." +
        std::to_string(byteAt(datagram, 14)) + "." + std::to_string(byteAt(datagram, 15));
    status.icmpType = type;
    status.sequence = sequence;
    status.timeToLive = byteAt(datagram, 8);
    status.outcome = outcome;
    return true;
}

bool echoDatagramPeer(const std::string& datagram, std::uint32_t& address, std::uint16_t& identifier,
                      std::uint16_t& sequence)
{
    const std::size_t n = datagram.size();
    if (n < 20)
        return false;
    const std::size_t ihl = (byteAt(datagram, 0) & 0x0F) * 4u;
    if (n < ihl + 8)
        return false;
    const std::uint8_t type = byteAt(datagram, ihl);
    if (type == 0) {
        std::memcpy(&address, datagram.data() + 12, 4);
        identifier = getLE16(datagram, ihl + 4);
        sequence = getLE16(datagram, ihl + 6);
        return true;
    }
    if (type != 3 && type != 11)
        return false;
    // Only a report on an ICMP datagram (protocol 1) can be about an echo.
    const std::size_t inner = ihl + 8;
    if (n < inner + 20 || byteAt(datagram, inner + 9) != 1)
        return false;
    const std::size_t innerIhl = (byteAt(datagram, inner) & 0x0F) * 4u;
    if (n < inner + innerIhl + 8)
        return false;
    std::memcpy(&address, datagram.data() + inner + 16, 4);
    identifier = getLE16(datagram, inner + innerIhl + 4);
    sequence = getLE16(datagram, inner + innerIhl + 6);
    return true;
}
