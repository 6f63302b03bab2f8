#include "protocol/SnmpEngineCache.h"

#include <algorithm>

namespace {

constexpr std::int32_t maxValue = 2147483647;

} // namespace

std::int32_t EngineTiming::timeAt(Clock::time_point now) const
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - syncedAt).count();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t(time) + std::max<std::int64_t>(elapsed, 0),
                                                              0, maxValue));
}

std::optional<EngineTiming> SnmpEngineCache::find(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = engines_.find(key);
    if (it == engines_.end())
        return std::nullopt;
    return it->second;
}

void SnmpEngineCache::discovered(const std::string& key, const std::string& engineId, std::int32_t boots,
                                 std::int32_t time)
{
    std::lock_guard lock(mutex_);
    EngineTiming& e = engines_[key];
    if (e.engineId == engineId && e.authenticated)
        return;
    e.engineId = engineId;
    e.boots = boots;
    e.time = time;
    e.latestReceivedTime = time;
    e.syncedAt = EngineTiming::Clock::now();
    e.authenticated = false;
}

bool SnmpEngineCache::authenticatedTime(const std::string& key, const std::string& engineId, std::int32_t boots,
                                        std::int32_t time)
{
    std::lock_guard lock(mutex_);
    const auto now = EngineTiming::Clock::now();
    EngineTiming& e = engines_[key];
    const bool fresh = e.engineId != engineId || !e.authenticated;
    if (fresh || boots > e.boots || (boots == e.boots && time > e.latestReceivedTime)) {
        e.engineId = engineId;
        e.boots = boots;
        e.time = time;
        e.latestReceivedTime = time;
        e.syncedAt = now;
        e.authenticated = true;
    }
    return !(e.boots == maxValue || boots < e.boots ||
             (boots == e.boots && std::int64_t(time) < std::int64_t(e.timeAt(now)) - timeWindow));
}

void SnmpEngineCache::forget(const std::string& key)
{
    std::lock_guard lock(mutex_);
    engines_.erase(key);
}
