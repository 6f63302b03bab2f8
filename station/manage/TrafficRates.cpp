/*
 * Turns successive counter readings of one interface into per-second rates, or into a step that
 * says why there is no rate. RateTracker::add measures each reading against the base left by
 * earlier calls, so readings must come in order. The two counter helpers supply the differences.
 */
#include "manage/TrafficRates.h"

#include <limits>

std::uint64_t counter32Increase(std::uint32_t before, std::uint32_t after)
{
    // Unsigned subtraction wraps with the counter: from 4294967290 to 5 gives 11.
    return static_cast<std::uint32_t>(after - before);
}

std::optional<std::uint64_t> counter64Increase(std::uint64_t before, std::uint64_t after)
{
    const std::uint64_t increase = after - before;
    // A wrap still leaves a small difference (from 2^64 - 10 to 5 gives 15), while a fall from
    // 1000 to 0 gives 2^64 - 1000 and yields none.
    if (increase > std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return increase;
}

RateResult RateTracker::add(const std::optional<CounterReading>& reading)
{
    RateResult result;
    if (!reading) {
        base_.reset();
        result.step = RateStep::Lost;
        return result;
    }
    if (!base_) {
        base_ = reading;
        result.step = RateStep::Start;
        return result;
    }
    // Has to be a copy: base_ is overwritten below while the rates still need the old counters.
    const CounterReading before = *base_;
    const CounterReading& after = *reading;
    // Returning here also keeps the divisor below from being zero.
    if (after.uptime == before.uptime) {
        result.step = RateStep::Same;
        return result;
    }
    if (after.uptime < before.uptime) {
        base_ = reading;
        result.step = RateStep::Restart;
        return result;
    }
    // Both stay empty when the two readings used different counter widths, which then counts as a
    // discontinuity.
    std::optional<std::uint64_t> in, out;
    if (after.wideOctets == before.wideOctets) {
        if (after.wideOctets) {
            in = counter64Increase(before.inOctets, after.inOctets);
            out = counter64Increase(before.outOctets, after.outOctets);
        } else {
            in = counter32Increase(static_cast<std::uint32_t>(before.inOctets), static_cast<std::uint32_t>(after.inOctets));
            out = counter32Increase(static_cast<std::uint32_t>(before.outOctets), static_cast<std::uint32_t>(after.outOctets));
        }
    }
    const bool reset = before.discontinuity && after.discontinuity && *before.discontinuity != *after.discontinuity;
    base_ = reading;
    if (reset || !in || !out) {
        result.step = RateStep::Discontinuity;
        return result;
    }
    result.step = RateStep::Rate;
    // Uptimes 1000 and 4000 give 30 seconds.
    result.seconds = (after.uptime - before.uptime) / 100.0;
    const double s = result.seconds;
    result.values[InBits] = static_cast<double>(*in) * 8 / s;
    result.values[OutBits] = static_cast<double>(*out) * 8 / s;
    result.values[InErrors] = static_cast<double>(counter32Increase(before.inErrors, after.inErrors)) / s;
    result.values[OutErrors] = static_cast<double>(counter32Increase(before.outErrors, after.outErrors)) / s;
    result.values[InDiscards] = static_cast<double>(counter32Increase(before.inDiscards, after.inDiscards)) / s;
    result.values[OutDiscards] = static_cast<double>(counter32Increase(before.outDiscards, after.outDiscards)) / s;
    return result;
}
