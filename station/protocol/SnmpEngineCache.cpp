/*
 * Keeps one timing entry per key under a single mutex and estimates a remote engine's present time
 * from the last synchronised value plus steady-clock seconds. Unauthenticated values come in
 * through discovered, which fills an entry until authenticatedTime confirms it; after that they
 * can only leave a claim. Lookups hand out copies, so a caller's snapshot does not follow later
 * updates.
 */
#include "protocol/SnmpEngineCache.h"

#include <algorithm>

namespace {

constexpr std::int32_t maxValue = 2147483647;

// Adds whole elapsed seconds in 64 bits, then caps at maxValue instead of overflowing: 100 after
// 30.9 seconds gives 130. A now before since counts as no time passed.
std::int32_t advanced(std::int32_t time, EngineTiming::Clock::time_point since, EngineTiming::Clock::time_point now)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - since).count();
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t(time) + std::max<std::int64_t>(elapsed, 0), 0, maxValue));
}

} // namespace

std::int32_t EngineTiming::timeAt(Clock::time_point now) const
{
    return advanced(time, syncedAt, now);
}

std::int32_t EngineTiming::claimedTimeAt(Clock::time_point now) const
{
    return advanced(claimedTime, claimedAt, now);
}

std::optional<EngineTiming> SnmpEngineCache::find(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = engines_.find(key);
    if (it == engines_.end())
        return std::nullopt;
    return it->second;
}

bool SnmpEngineCache::discovered(const std::string& key, const std::string& engineId, std::int32_t boots,
                                 std::int32_t time)
{
    std::lock_guard lock(mutex_);
    EngineTiming& e = engines_[key];
    const auto now = EngineTiming::Clock::now();
    if (e.authenticated) {
        // Naming the confirmed engine's own ID changes nothing, not even a claim already standing.
        if (e.engineId != engineId) {
            e.claimedEngineId = engineId;
            e.claimedBoots = boots;
            e.claimedTime = time;
            e.claimedAt = now;
        }
        return false;
    }
    e = EngineTiming();
    e.engineId = engineId;
    e.boots = boots;
    e.time = time;
    e.latestReceivedTime = time;
    e.syncedAt = now;
    ++generation_;
    return true;
}

bool SnmpEngineCache::authenticatedTime(const std::string& key, const std::string& engineId, std::int32_t boots,
                                        std::int32_t time)
{
    std::lock_guard lock(mutex_);
    const auto now = EngineTiming::Clock::now();
    EngineTiming& e = engines_[key];
    const bool fresh = e.engineId != engineId || !e.authenticated;
    // What a former run received last: no message up to it is taken again.
    if (!fresh && e.restored && (boots < e.boots || (boots == e.boots && time <= e.latestReceivedTime)))
        return false;
    // Replacing the whole entry also drops the restored mark and any claim. An older message skips
    // this but may still pass the window test below.
    if (fresh || boots > e.boots || (boots == e.boots && time > e.latestReceivedTime)) {
        e = EngineTiming();
        e.engineId = engineId;
        e.boots = boots;
        e.time = time;
        e.latestReceivedTime = time;
        e.syncedAt = now;
        e.authenticated = true;
        ++generation_;
    }
    // With equal boots and a time of 1000 received 100 seconds ago, the estimate is 1100, so a
    // late 950 passes and 949 fails. Cached boots at maxValue refuse the message whatever its
    // time.
    const bool inWindow = !(e.boots == maxValue || boots < e.boots ||
                            (boots == e.boots && std::int64_t(time) < std::int64_t(e.timeAt(now)) - timeWindow));
    // The engine answered as itself, in time: whatever another engine was claimed for it, it is not.
    if (inWindow)
        e.claimedEngineId.clear();
    return inWindow;
}

void SnmpEngineCache::forget(const std::string& key)
{
    std::lock_guard lock(mutex_);
    engines_.erase(key);
    ++generation_;
}

std::vector<std::pair<std::string, EngineTiming>> SnmpEngineCache::entries() const
{
    std::lock_guard lock(mutex_);
    return {engines_.begin(), engines_.end()};
}

void SnmpEngineCache::restore(const std::string& key, const EngineTiming& timing)
{
    std::lock_guard lock(mutex_);
    EngineTiming& e = engines_[key];
    // Time points are taken as given, so they must already be on this run's steady clock for
    // timeAt to make sense.
    e = timing;
    e.restored = true;
    e.claimedEngineId.clear();
}

std::uint64_t SnmpEngineCache::generation() const
{
    std::lock_guard lock(mutex_);
    return generation_;
}
