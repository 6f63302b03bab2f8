#pragma once

#include <atomic>

// The station's three settings, read by any thread when it needs them.
extern std::atomic<int> pollingInterval; // seconds
extern std::atomic<int> SNMPtimeout;     // milliseconds
extern std::atomic<int> ICMPtimeout;     // milliseconds

constexpr int defaultPollingInterval = 60;
constexpr int defaultSNMPtimeout = 500;
constexpr int defaultICMPtimeout = 500;
