#pragma once

#include <chrono>
#include <cstdint>

// The system's millisecond tick count as a 32-bit value that wraps, from a steady clock.
inline std::uint32_t tickCount()
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}
