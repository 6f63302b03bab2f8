#pragma once

// SNMP messages in tests: a request compared with fixed bytes whatever request-id it drew.

#include <cstdint>
#include <string>

namespace vireo::test {

// The message with its request-id item replaced by 02 01 00 and the two lengths around it mended
// (messages with short-form lengths only); the request-id it carried goes to `id` when given.
std::string withRequestIdZero(const std::string& message, std::int32_t* id = nullptr);

} // namespace vireo::test
