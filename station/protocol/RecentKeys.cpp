/*
 * Pairs a hash set for lookup with a queue in age order, so expiry and eviction both work from the
 * front; callers must pass times that do not go backwards.
 */
#include "protocol/RecentKeys.h"

RecentKeys::RecentKeys(std::size_t capacity, Clock::duration window) : capacity_(capacity), window_(window) {}

bool RecentKeys::insert(const std::string& key, Clock::time_point now)
{
    const auto forgetOldest = [this] {
        // The queue's pointer refers into the set, so it is used before erasing destroys the
        // string.
        keys_.erase(keys_.find(*order_.front().second));
        order_.pop_front();
    };
    while (!order_.empty() && order_.front().first + window_ <= now)
        forgetOldest();
    if (keys_.count(key))
        return false;
    while (!order_.empty() && order_.size() >= capacity_)
        forgetOldest();
    const auto it = keys_.insert(key).first;
    order_.emplace_back(now, &*it);
    return true;
}
