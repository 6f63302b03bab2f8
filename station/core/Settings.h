#pragma once

#include <atomic>

// The station's settings, read by any thread when it needs them.
extern std::atomic<int> pollingInterval; // seconds
extern std::atomic<int> SNMPtimeout;     // milliseconds
extern std::atomic<int> ICMPtimeout;     // milliseconds
extern std::atomic<int> graphInterval;   // seconds between two samples of an interface graph, at least 1

constexpr int defaultPollingInterval = 60;
constexpr int defaultSNMPtimeout = 500;
constexpr int defaultICMPtimeout = 500;
constexpr int defaultGraphInterval = 5;
