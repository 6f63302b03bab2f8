#pragma once

// Interface traffic rates from successive answers about one interface: each rate is the counters'
// difference over the difference of the agent's sysUpTime in the same two answers, so the time an
// answer spends on the network does not bend the curve. A lost answer, a restarted agent or a
// reset of the interface's counters is a gap in the curve, never a zero or a spike.

#include <array>
#include <cstdint>
#include <optional>

// The counters of one interface as one answer gave them.
struct CounterReading {
    std::uint32_t uptime = 0; // sysUpTime.0, hundredths of a second
    std::uint64_t inOctets = 0;
    std::uint64_t outOctets = 0;
    bool wideOctets = false; // the 64-bit octet counters (ifHCInOctets, ifHCOutOctets), else the 32-bit ones
    std::uint32_t inErrors = 0;
    std::uint32_t outErrors = 0;
    std::uint32_t inDiscards = 0;
    std::uint32_t outDiscards = 0;
    // ifCounterDiscontinuityTime, when the agent has it: a change means the counters were reset.
    std::optional<std::uint32_t> discontinuity;
};

// The quantities a graph shows, per second.
enum Quantity { InBits, OutBits, InErrors, OutErrors, InDiscards, OutDiscards, quantityCount };
using RateValues = std::array<double, quantityCount>;

// What an answer (or its loss) makes of the curve.
enum class RateStep {
    Rate,          // a point: the rates since the previous answer
    Start,         // the first answer, or the first after a loss: the base of the next point
    Same,          // sysUpTime did not advance: nothing to show; the previous answer stays the base
    Lost,          // no usable answer: a gap; the next answer starts anew
    Restart,       // sysUpTime went back (the agent restarted): a gap; this answer is the new base
    Discontinuity, // the interface's counters were reset or replaced: a gap; this answer is the new base
};

// A step that breaks the curve.
inline bool isGap(RateStep step)
{
    return step == RateStep::Lost || step == RateStep::Restart || step == RateStep::Discontinuity;
}

struct RateResult {
    RateStep step = RateStep::Start;
    RateValues values {}; // with RateStep::Rate
    double seconds = 0;   // the agent's time between the two answers, with RateStep::Rate
};

// The increase of a 32-bit counter, which wraps to 0 after 2^32 - 1: at most one wrap between two
// readings is assumed.
std::uint64_t counter32Increase(std::uint32_t before, std::uint32_t after);
// The increase of a 64-bit counter across at most one wrap; none when the counter went back by more
// than any wrap explains (no link moves 2^63 octets between two answers): it was reset.
std::optional<std::uint64_t> counter64Increase(std::uint64_t before, std::uint64_t after);

// The rates of one interface: takes each answer in order (none for a lost one).
class RateTracker {
public:
    RateResult add(const std::optional<CounterReading>& reading);

private:
    std::optional<CounterReading> base_;
};
