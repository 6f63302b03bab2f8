/*
 * Carries an echo's outcome code beside its reply details, which stay zero or empty until filled
 * in.
 */
#pragma once

#include <cstdint>
#include <string>

enum class TReplyStatusTypes : std::uint8_t {
    echoReceived = 0,
    failed = 1,
    timedOut = 2,
    unreachable = 3,
    ttlExpired = 4,
};

// The outcome of one ICMP echo.
struct TReplyStatus {
    std::int32_t byteCount = 0;
    std::string sourceAddress;
    std::uint8_t icmpType = 0;
    std::uint16_t sequence = 0;
    std::uint32_t roundTripMs = 0;
    std::uint8_t timeToLive = 0;
    // Defaults to success, so a failed echo must set this explicitly.
    TReplyStatusTypes outcome = TReplyStatusTypes::echoReceived;
};
