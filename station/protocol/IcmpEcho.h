#pragma once

// The bytes of ICMP echo: building the 52-byte request and examining a received IPv4 datagram.
// Pure functions, so every outcome can be tried with crafted bytes.

#include "protocol/TReplyStatus.h"

#include <cstdint>
#include <stdexcept>
#include <string>

// Raised for a datagram that cannot be an answer to the echo.
class IcmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::size_t echoRequestSize = 52;

// RFC 1071 checksum over the bytes, as stored in the packet (so a packet holding its own checksum
// sums to zero).
std::uint16_t internetChecksum(const std::string& bytes);

// Type 8 request: identifier, sequence number and tick count little-endian, 8 zero bytes, then 32 data
// bytes: `text` (at most 32 bytes) padded with "E".
std::string buildEchoRequest(std::uint16_t identifier, std::uint16_t sequence, std::uint32_t tick,
                             const std::string& text);

// Examines a datagram beginning with its IPv4 header (empty: nothing arrived). Returns true when it
// settles the echo with `expectedSequence`, filling `status`; false when it belongs to something else.
// An echo request (type 8) never settles an echo: on the loopback a raw socket sees the station's
// own requests, which say nothing about the peer. Throws IcmpError "Not enough bytes received" or
// "Non-echo type response received".
bool examineEchoDatagram(const std::string& datagram, std::uint16_t expectedSequence, TReplyStatus& status);

// Which echo a datagram (beginning with its IPv4 header) answers: for an echo reply its source
// address, identifier and sequence number, for a destination-unreachable or time-exceeded report
// those of the ICMP request it quotes (its destination; addresses in network order). False for
// echo requests and other types, for reports on other protocols and for datagrams too short to tell.
bool echoDatagramPeer(const std::string& datagram, std::uint32_t& address, std::uint16_t& identifier,
                      std::uint16_t& sequence);
