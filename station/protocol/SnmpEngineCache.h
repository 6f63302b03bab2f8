#pragma once

// What the station knows of other SNMP engines while it runs: each one's engine ID, boots and time
// (RFC 3414's snmpEngineBoots, snmpEngineTime and latestReceivedEngineTime), under a key of the
// caller's choosing (an agent's "address:port", or a trap sender's engine ID). Shared by every
// request of the station: all calls are safe from any thread.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

struct EngineTiming {
    using Clock = std::chrono::steady_clock;

    std::string engineId;
    std::int32_t boots = 0;
    std::int32_t time = 0; // the engine's time at syncedAt
    std::int32_t latestReceivedTime = 0;
    Clock::time_point syncedAt;
    // Boots and time came from an authenticated message (not only from the discovery Report).
    bool authenticated = false;

    // The engine's time now, as estimated from the last synchronisation.
    std::int32_t timeAt(Clock::time_point now) const;
};

class SnmpEngineCache {
public:
    // The time window of RFC 3414: messages more than this many seconds old are refused.
    static constexpr std::int32_t timeWindow = 150;

    std::optional<EngineTiming> find(const std::string& key) const;
    // An engine ID with boots and time from an unauthenticated message (a discovery Report). It
    // replaces what is known when the engine ID differs or nothing authenticated is known yet.
    void discovered(const std::string& key, const std::string& engineId, std::int32_t boots, std::int32_t time);
    // Boots and time of an authenticated message from the engine (RFC 3414 3.2 step 7b): updates the
    // cached notion when they are later, and returns false when the message lies outside the time
    // window. Values of another engine ID start over.
    bool authenticatedTime(const std::string& key, const std::string& engineId, std::int32_t boots,
                           std::int32_t time);
    void forget(const std::string& key);

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, EngineTiming> engines_;
};
