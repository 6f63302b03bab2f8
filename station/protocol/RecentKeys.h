#pragma once

// Keys seen lately, to recognise repeats: each key is remembered for a window after it was first seen,
// and at most `capacity` keys at once (beyond that the oldest is let go), so memory stays bounded
// whatever arrives. Not thread-safe: one owner, or the owner's lock.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

class RecentKeys {
public:
    using Clock = std::chrono::steady_clock;

    RecentKeys(std::size_t capacity, Clock::duration window);
    RecentKeys(const RecentKeys&) = delete;
    RecentKeys& operator=(const RecentKeys&) = delete;

    // True, and `key` remembered from `now` on, when it is not remembered yet; false for a repeat.
    bool insert(const std::string& key, Clock::time_point now);
    std::size_t size() const { return keys_.size(); }

private:
    const std::size_t capacity_;
    const Clock::duration window_;
    std::unordered_set<std::string> keys_;
    // The keys in the order they were first seen; elements of keys_ keep their address.
    std::deque<std::pair<Clock::time_point, const std::string*>> order_;
};
