#pragma once

// What the trap benches share: a private network namespace for the station, its memory in use,
// and the GUI thread's answer time to events posted from another thread.

#include "core/GuiThread.h"

#include <QCoreApplication>

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace vireo::bench {

// Moves the process into a private network namespace of its own, or ends it.
inline void enterPrivateNetwork()
{
    if (::geteuid() == 0 ? ::unshare(CLONE_NEWNET) != 0 : ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::perror("unshare: the bench runs only inside a private network namespace");
        std::exit(2);
    }
    if (std::system("ip link set lo up") != 0) {
        std::fprintf(stderr, "cannot bring lo up in the private namespace\n");
        std::exit(2);
    }
}

// A "Key:  value kB" line of /proc/self/status ("VmRSS:").
inline long long statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atoll(line.c_str() + std::strlen(key));
    return -1;
}

// Posts an event to the GUI thread every `intervalMs` and records the longest time until it ran.
class LatencyProbe {
public:
    explicit LatencyProbe(int intervalMs = 20) : intervalMs_(intervalMs) {}

    void start()
    {
        worstUs_ = 0;
        stop_ = false;
        thread_ = std::thread([this] {
            while (!stop_) {
                const auto posted = std::chrono::steady_clock::now();
                runOnGui([this, posted] {
                    const long long us = std::chrono::duration_cast<std::chrono::microseconds>(
                                             std::chrono::steady_clock::now() - posted)
                                             .count();
                    if (us > worstUs_)
                        worstUs_ = us;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs_));
            }
        });
    }
    // The longest answer time in milliseconds.
    double stop()
    {
        stop_ = true;
        thread_.join();
        QCoreApplication::processEvents();
        return worstUs_ / 1000.0;
    }

private:
    int intervalMs_;
    std::thread thread_;
    std::atomic<bool> stop_ {false};
    std::atomic<long long> worstUs_ {0};
};

} // namespace vireo::bench
