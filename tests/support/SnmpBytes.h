#pragma once

// SNMP messages in tests: a request compared with fixed bytes whatever request-id it drew, and the
// notification PDUs senders make.

#include <cstdint>
#include <string>

namespace vireo::test {

// The message with its request-id item replaced by 02 01 00 and the two lengths around it mended
// (messages with short-form lengths only); the request-id it carried goes to `id` when given.
std::string withRequestIdZero(const std::string& message, std::int32_t* id = nullptr);

// An SNMPv2-Trap or InformRequest PDU (`tag`) with the two bindings every SNMPv2 notification begins
// with, linkDown at 4242, and ifIndex.2 = 2 after them when asked for.
std::string linkDownPdu(std::uint8_t tag, std::int32_t requestId, bool withIfIndex = true);

} // namespace vireo::test
