/*
 * Decides whether a report may be sent by drawing one token from both the source's bucket and the
 * shared one. Buckets are topped up from elapsed time whenever allow runs, so no timer is needed.
 * One mutex covers them all.
 */
#include "protocol/ReportLimiter.h"

#include <algorithm>

ReportLimiter::ReportLimiter(const Limits& limits) : limits_(limits)
{
    total_.tokens = limits_.total;
    total_.filled = Clock::time_point::min();
}

void ReportLimiter::refill(Bucket& bucket, double rate, double limit, Clock::time_point now)
{
    // The minimum time marks a bucket never refilled; subtracting it from now would overflow. A
    // time that is not later adds no tokens and does not move filled back.
    if (bucket.filled == Clock::time_point::min() || now <= bucket.filled) {
        bucket.filled = std::max(bucket.filled, now);
        return;
    }
    const double seconds = std::chrono::duration<double>(now - bucket.filled).count();
    bucket.tokens = std::min(limit, bucket.tokens + seconds * rate);
    bucket.filled = now;
}

bool ReportLimiter::allow(const std::string& source, Clock::time_point now)
{
    std::lock_guard lock(mutex_);
    refill(total_, limits_.totalRate, limits_.total, now);
    auto it = sources_.find(source);
    if (it == sources_.end()) {
        if (sources_.size() >= limits_.sources) {
            // Sources whose buckets have filled up again are as good as new: they make room.
            const double full = limits_.perSource / limits_.perSourceRate;
            // With the default limits full is 10 / 2 = 5 seconds, enough to fill even an empty
            // bucket.
            std::erase_if(sources_, [&](const auto& entry) {
                return std::chrono::duration<double>(now - entry.second.filled).count() >= full;
            });
            if (sources_.size() >= limits_.sources)
                return false;
        }
        it = sources_.emplace(source, Bucket {limits_.perSource, now}).first;
    }
    Bucket& bucket = it->second;
    refill(bucket, limits_.perSourceRate, limits_.perSource, now);
    // Both are checked before either is charged, so a refusal costs no token.
    if (bucket.tokens < 1 || total_.tokens < 1)
        return false;
    bucket.tokens -= 1;
    total_.tokens -= 1;
    return true;
}
