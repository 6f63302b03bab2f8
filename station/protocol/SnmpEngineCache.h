#pragma once

// What the station knows of other SNMP engines while it runs: each one's engine ID, boots and time
// (RFC 3414's snmpEngineBoots, snmpEngineTime and latestReceivedEngineTime), under a key of the
// caller's choosing (an agent's "address:port", or a trap sender's engine ID). Shared by every
// request of the station: all calls are safe from any thread.
//
// Timing is taken from authenticated messages only (RFC 3414 3.2 step 7): once one has confirmed an
// entry, an unauthenticated message (a Report anyone may forge) neither replaces nor downgrades it.
// Another engine ID it names is only kept beside the entry as a claim, believed once keys made for
// that engine get an authenticated answer.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct EngineTiming {
    using Clock = std::chrono::steady_clock;

    std::string engineId;
    std::int32_t boots = 0;
    std::int32_t time = 0; // the engine's time at syncedAt
    std::int32_t latestReceivedTime = 0;
    Clock::time_point syncedAt;
    // Boots and time came from an authenticated message (not only from the discovery Report).
    bool authenticated = false;
    // Kept from a former run of the station: a message no later than the latest one received then
    // is a replay, until a later one arrives.
    bool restored = false;

    // Another engine ID an unauthenticated Report named for a confirmed entry, with the boots and
    // time it gave; empty when none stands.
    std::string claimedEngineId;
    std::int32_t claimedBoots = 0;
    std::int32_t claimedTime = 0;
    Clock::time_point claimedAt;

    // The engine's time now, as estimated from the last synchronisation.
    std::int32_t timeAt(Clock::time_point now) const;
    // The claimed engine's time now, as its Report gave it.
    std::int32_t claimedTimeAt(Clock::time_point now) const;
    // The engine ID the agent names now: the claim, when one stands, else the entry's.
    const std::string& namedEngineId() const { return claimedEngineId.empty() ? engineId : claimedEngineId; }
};

class SnmpEngineCache {
public:
    // The time window of RFC 3414: messages more than this many seconds old are refused.
    static constexpr std::int32_t timeWindow = 150;

    std::optional<EngineTiming> find(const std::string& key) const;
    // An engine ID with boots and time from an unauthenticated message (a discovery Report, a Report
    // to a request). Taken (true) when nothing authenticated is known of the key's engine; for an
    // entry that authenticated messages confirmed, nothing changes but that another engine ID is
    // kept as its claim (false).
    bool discovered(const std::string& key, const std::string& engineId, std::int32_t boots, std::int32_t time);
    // Boots and time of an authenticated message from the engine (RFC 3414 3.2 step 7b): updates the
    // cached notion when they are later, and returns false when the message lies outside the time
    // window. Values of another engine ID start over: keys made for that engine were answered, so
    // the agent's engine has changed. A claim is let go.
    bool authenticatedTime(const std::string& key, const std::string& engineId, std::int32_t boots,
                           std::int32_t time);
    void forget(const std::string& key);

    // Every entry, for keeping them across runs; an entry put back as it was (marked restored).
    std::vector<std::pair<std::string, EngineTiming>> entries() const;
    void restore(const std::string& key, const EngineTiming& timing);
    // Grows with every change of an entry's boots, time or engine ID.
    std::uint64_t generation() const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::string, EngineTiming> engines_;
    std::uint64_t generation_ = 0;
};
