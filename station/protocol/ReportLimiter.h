#pragma once

// Token buckets for the Reports a receiving engine sends to whoever asks: each source may have
// `perSource` of them at once, refilled at `perSourceRate` a second, and all sources together
// `total`, refilled at `totalRate` a second. A Report is answer to a datagram anyone can send from a
// forged address, larger than the datagram: the limits keep the station from being a reflector. The
// sources tracked are bounded; a source not tracked for lack of room gets nothing. Thread-safe.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

class ReportLimiter {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        double perSource = 10;    // Reports one source may draw at once
        double perSourceRate = 2; // a second
        double total = 100;       // Reports all sources together may draw at once
        double totalRate = 50;    // a second
        std::size_t sources = 4096;
    };

    ReportLimiter() : ReportLimiter(Limits()) {}
    explicit ReportLimiter(const Limits& limits);

    // Whether a Report may go to `source` at `now`; takes one token from its bucket and the total's.
    bool allow(const std::string& source, Clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point filled;
    };
    // The bucket's tokens at `now`.
    static void refill(Bucket& bucket, double rate, double limit, Clock::time_point now);

    const Limits limits_;
    std::mutex mutex_;
    Bucket total_;
    std::unordered_map<std::string, Bucket> sources_;
};
