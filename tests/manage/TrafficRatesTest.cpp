// The arithmetic of interface graphs, without Qt: rates from counter sequences and the reading of a
// sample's answer.

#include "manage/InterfaceSampler.h"
#include "manage/TrafficRates.h"
#include "protocol/Ber.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// The largest value a Counter64 can carry, 18446744073709551615 in the answers below.
constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// The uptime is in hundredths of a second, as sysUpTime is: from 1000 to 1500 is 5 s. The flag
// wide tells the tracker which size of octet counter the values came from, which decides what a
// value going back means.
CounterReading reading(std::uint32_t uptime, std::uint64_t in, std::uint64_t out, bool wide = false)
{
    CounterReading r;
    r.uptime = uptime;
    r.inOctets = in;
    r.outOctets = out;
    r.wideOctets = wide;
    return r;
}

// Takes the reading by value and returns the changed copy, so calls can be nested around
// reading().
CounterReading withErrors(CounterReading r, std::uint32_t inErrors, std::uint32_t outErrors, std::uint32_t inDiscards,
                          std::uint32_t outDiscards)
{
    r.inErrors = inErrors;
    r.outErrors = outErrors;
    r.inDiscards = inDiscards;
    r.outDiscards = outDiscards;
    return r;
}

// Sets when the agent last reported a break in its counters. Zero is a value like any other: two
// readings with 0 still give a rate.
CounterReading withDiscontinuity(CounterReading r, std::uint32_t at)
{
    r.discontinuity = at;
    return r;
}

// One input to the tracker with what it must return. The values and seconds are compared only when
// the step is Rate, so other steps leave them out.
struct Answer {
    std::optional<CounterReading> reading; // none: lost
    RateStep step;
    RateValues values {}; // expected with RateStep::Rate
    double seconds = 0;
};

// The answers go to one tracker in this order, each judged against the base left by those before
// it.
struct Sequence {
    const char* name;
    std::vector<Answer> answers;
};

RateValues bits(double in, double out, double inErrors = 0, double outErrors = 0, double inDiscards = 0,
                double outDiscards = 0)
{
    return {in, out, inErrors, outErrors, inDiscards, outDiscards};
}

} // namespace

TEST(TrafficRates, CounterSequences)
{
    // Rates are octets * 8 / seconds: 625000 in 5 s give 1000000. A 32-bit counter going from
    // 4294967000 to 704 has wrapped and moved 296 + 704 = 1000, but a wide one going back is a
    // break. After a restart or discontinuity the new answer is the base: 10020 - 20 = 10000
    // octets in 5 s give 16000. After a loss the next answer only starts again. With equal uptime
    // the older base stays, giving 5000 * 8 / 5 = 8000; from the later 500 it would be 7200.
    // Errors going from 4294967290 to 6 are 12 in 4 s, so 3 per second.
    const std::vector<Sequence> sequences = {
        {"32-bit counters over 5 s of the agent's time",
         {{reading(1000, 0, 100), RateStep::Start},
          {reading(1500, 5000, 100 + 625000), RateStep::Rate, bits(8000, 1000000), 5}}},
        {"a 32-bit counter wraps once between two answers",
         {{reading(100, 4294967000u, 4294967295u), RateStep::Start},
          {reading(200, 704, 999), RateStep::Rate, bits(8000, 8000), 1}}},
        {"a 64-bit counter near 2^64 wraps",
         {{reading(100, max64 - 999, max64 - 4), RateStep::Start},
          {reading(300, 4000, 995), RateStep::Rate, bits(20000, 4000), 2}}},
        {"64-bit counters beyond 2^32 give their whole difference",
         {{reading(100, 5000000000ULL, 0, true), RateStep::Start},
          {reading(1100, 5000000000ULL + 12500000000ULL, 10, true), RateStep::Rate, bits(1e10, 8), 10}}},
        {"a 64-bit counter that goes back is reset, not a spike",
         {{reading(100, 900000000000ULL, 50, true), RateStep::Start},
          {reading(200, 1000, 60, true), RateStep::Discontinuity},
          {reading(300, 2000, 70, true), RateStep::Rate, bits(8000, 80), 1}}},
        {"an agent restart (sysUpTime back) is a gap; its answer is the next base",
         {{reading(90000, 7000000, 7000000), RateStep::Start},
          {reading(90500, 7010000, 7000000), RateStep::Rate, bits(16000, 0), 5},
          {reading(300, 20, 30), RateStep::Restart},
          {reading(800, 10020, 30), RateStep::Rate, bits(16000, 0), 5}}},
        {"a changed discontinuity time is a gap",
         {{withDiscontinuity(reading(100, 0, 0), 0), RateStep::Start},
          {withDiscontinuity(reading(200, 100, 100), 0), RateStep::Rate, bits(800, 800), 1},
          {withDiscontinuity(reading(300, 5, 5), 250), RateStep::Discontinuity},
          {withDiscontinuity(reading(400, 105, 5), 250), RateStep::Rate, bits(800, 0), 1}}},
        {"a lost answer is a gap, then the curve starts anew",
         {{reading(100, 0, 0), RateStep::Start},
          {reading(200, 1000, 0), RateStep::Rate, bits(8000, 0), 1},
          {std::nullopt, RateStep::Lost},
          {reading(400, 100000, 0), RateStep::Start},
          {reading(500, 101000, 0), RateStep::Rate, bits(8000, 0), 1}}},
        {"equal sysUpTime gives nothing and keeps the earlier base",
         {{reading(100, 0, 0), RateStep::Start},
          {reading(100, 500, 0), RateStep::Same},
          {reading(600, 5000, 0), RateStep::Rate, bits(8000, 0), 5}}},
        {"a change between 32-bit and 64-bit counters is a gap",
         {{reading(100, 10, 10, true), RateStep::Start},
          {reading(200, 20, 20, false), RateStep::Discontinuity},
          {reading(300, 30, 30, false), RateStep::Rate, bits(80, 80), 1}}},
        {"errors and discards per second, each a 32-bit counter that wraps",
         {{withErrors(reading(0, 0, 0), 4294967290u, 0, 10, 20), RateStep::Start},
          {withErrors(reading(400, 0, 0), 6, 2, 30, 20), RateStep::Rate, bits(0, 0, 3, 0.5, 5, 0), 4}}},
    };
    for (const Sequence& sequence : sequences) {
        SCOPED_TRACE(sequence.name);
        // The tracker holds the last base, so each sequence needs its own.
        RateTracker tracker;
        for (std::size_t i = 0; i < sequence.answers.size(); ++i) {
            SCOPED_TRACE("answer " + std::to_string(i + 1));
            const Answer& a = sequence.answers[i];
            // An empty optional stands for a lost answer and must be passed in as well, or the
            // tracker would compute a rate across the gap.
            const RateResult r = tracker.add(a.reading);
            // Cast to int so that a failure prints numbers. Asserted because later answers depend
            // on the base this one leaves.
            ASSERT_EQ(int(r.step), int(a.step));
            if (a.step != RateStep::Rate)
                continue;
            EXPECT_DOUBLE_EQ(r.seconds, a.seconds);
            // Values are indexed by quantity, in the order in which bits() takes them.
            for (int q = 0; q < quantityCount; ++q)
                EXPECT_DOUBLE_EQ(r.values[q], a.values[q]) << "quantity " << q;
        }
    }
}

namespace {

// The tag comes before the value here, the reverse of their order in GetNextResult.
GetNextResult binding(const std::string& oid, std::uint8_t tag, const std::string& value)
{
    return GetNextResult {oid, value, tag};
}

// A full answer for interface 3: uptime, the octets (64-bit when wide), errors, discards, speed and,
// when given, the discontinuity time.
GetObjectsResult answer(bool wide, bool discontinuity = true)
{
    GetObjectsResult a;
    // The positions matter, as the tests below change bindings by index: 0 uptime, 1 and 2 octets
    // in and out, 3 and 4 errors, 5 and 6 discards, 7 speed, 8 discontinuity time.
    a.bindings = {binding("1.3.6.1.2.1.1.3.0", ValueTag::TimeTicks, "123456")};
    if (wide) {
        // The largest 64-bit value, and below it one beyond 2^32, so reading either through a
        // narrower type would show.
        a.bindings.push_back(binding("1.3.6.1.2.1.31.1.1.1.6.3", ValueTag::Counter64, "18446744073709551615"));
        a.bindings.push_back(binding("1.3.6.1.2.1.31.1.1.1.10.3", ValueTag::Counter64, "5000000000"));
    } else {
        a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.10.3", ValueTag::Counter, "4294967295"));
        a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.16.3", ValueTag::Counter, "7"));
    }
    // Four different values, so that a mix-up of in and out or of errors and discards fails the
    // test.
    a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.14.3", ValueTag::Counter, "11"));
    a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.20.3", ValueTag::Counter, "12"));
    a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.13.3", ValueTag::Counter, "13"));
    a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.19.3", ValueTag::Counter, "14"));
    a.bindings.push_back(binding("1.3.6.1.2.1.2.2.1.5.3", ValueTag::Gauge, "1000000000"));
    // Last in the list, so leaving it out does not move the other positions.
    if (discontinuity)
        a.bindings.push_back(binding("1.3.6.1.2.1.31.1.1.1.19.3", ValueTag::TimeTicks, "42"));
    return a;
}

// Keeps the order, which lets a test compare what the sampler asks for with the answer built for
// it.
std::vector<std::string> oidsOf(const GetObjectsResult& a)
{
    std::vector<std::string> oids;
    for (const GetNextResult& b : a.bindings)
        oids.push_back(b.nextOID);
    return oids;
}

} // namespace

TEST(InterfaceSampler, AsksOneGetAndReadsItsAnswer)
{
    // SNMPv2c asks for the 64-bit octet counters, SNMPv1 for the 32-bit ones; both for the rest.
    InterfaceSampler v2c("3", SnmpVersion::V2c);
    // The order is compared as well as the set, because an answer is matched to the request
    // binding by binding.
    EXPECT_EQ(v2c.objects(), oidsOf(answer(true)));
    const InterfaceSampler::Outcome wide = v2c.take(answer(true));
    // Asserted before the reading is dereferenced; the problem text tells why there is none.
    ASSERT_TRUE(wide.reading) << wide.problem;
    EXPECT_TRUE(wide.reading->wideOctets);
    EXPECT_EQ(wide.reading->uptime, 123456u);
    EXPECT_EQ(wide.reading->inOctets, max64);
    EXPECT_EQ(wide.reading->outOctets, 5000000000ULL);
    EXPECT_EQ(wide.reading->inErrors, 11u);
    EXPECT_EQ(wide.reading->outErrors, 12u);
    EXPECT_EQ(wide.reading->inDiscards, 13u);
    EXPECT_EQ(wide.reading->outDiscards, 14u);
    EXPECT_EQ(wide.reading->discontinuity, 42u);
    EXPECT_EQ(wide.speed, 1000000000u);

    InterfaceSampler v1("3", SnmpVersion::V1);
    EXPECT_EQ(v1.objects(), oidsOf(answer(false)));
    const InterfaceSampler::Outcome narrow = v1.take(answer(false));
    ASSERT_TRUE(narrow.reading) << narrow.problem;
    EXPECT_FALSE(narrow.reading->wideOctets);
    // The top of the 32-bit range, which must arrive whole.
    EXPECT_EQ(narrow.reading->inOctets, 4294967295u);
}

TEST(InterfaceSampler, DoesWithoutWhatTheAgentLacks)
{
    // SNMPv2c: no 64-bit counters and no discontinuity time (exceptions): both dropped, asked again.
    InterfaceSampler v2c("3", SnmpVersion::V2c);
    GetObjectsResult lacking = answer(true);
    // Indexes 1 and 2 are the 64-bit octet counters and 8 is the discontinuity time. The OIDs are
    // kept, so the answer still matches the request and only the values are missing.
    for (std::size_t i : {1u, 2u, 8u})
        lacking.bindings[i] = binding(lacking.bindings[i].nextOID, ValueTag::NoSuchObject, "");
    const InterfaceSampler::Outcome first = v2c.take(lacking);
    // No reading comes from this answer: the caller has to send the new list of objects and pass
    // that answer to take.
    EXPECT_TRUE(first.askAgain);
    EXPECT_FALSE(first.reading);
    EXPECT_FALSE(v2c.wideOctets());
    // The sampler remembers what was lacking. It now asks for the 32-bit octet counters and no
    // longer for the discontinuity time.
    EXPECT_EQ(v2c.objects(), oidsOf(answer(false, false)));
    const InterfaceSampler::Outcome second = v2c.take(answer(false, false));
    ASSERT_TRUE(second.reading) << second.problem;
    EXPECT_FALSE(second.reading->wideOctets);
    // Left empty, not zero, since zero would be a valid time.
    EXPECT_FALSE(second.reading->discontinuity);

    // SNMPv1: noSuchName pointing at the discontinuity time.
    InterfaceSampler v1("3", SnmpVersion::V1);
    GetObjectsResult refused = answer(false);
    refused.errorStatus = 2;
    // The error index counts from 1, so 9 is the binding at position 8, the discontinuity time.
    // Status 2 is noSuchName.
    refused.errorIndex = 9;
    EXPECT_TRUE(v1.take(refused).askAgain);
    // Only the object that was refused is dropped; the rest of the request stays as it was.
    EXPECT_EQ(v1.objects(), oidsOf(answer(false, false)));
}

TEST(InterfaceSampler, AnswersThatGiveNoReading)
{
    // Each case changes a full SNMPv2c answer for interface 3.
    const auto value = [](std::size_t i, std::uint8_t tag, const char* text) {
        // Captures by copy, as the returned function runs after these arguments are gone. The OID
        // is kept, so only the type or the value is at fault.
        return [=](GetObjectsResult& a) { a.bindings[i] = binding(a.bindings[i].nextOID, tag, text); };
    };
    const auto error = [](std::int32_t status, std::int32_t index) {
        return [=](GetObjectsResult& a) {
            a.errorStatus = status;
            a.errorIndex = index;
        };
    };
    struct Case {
        const char* name;
        std::function<void(GetObjectsResult&)> change;
        const char* problem;
    };
    // 18446744073709551616 is 2^64, one too many for a Counter64. Error index 2 names position 1,
    // ifHCInOctets, while 40 lies beyond the nine bindings, so the text gives the error alone.
    // noSuchInstance on an error counter is a problem to report, unlike the missing objects that
    // the sampler can do without.
    const std::vector<Case> cases = {
        {"no answer", [](GetObjectsResult& a) { a = GetObjectsResult {{}, 0, 0, "no answer"}; }, "no answer"},
        {"a Counter64 beyond 64 bits", value(1, ValueTag::Counter64, "18446744073709551616"),
         "ifHCInOctets.3 is not a Counter64"},
        {"a counter of the wrong type", value(3, ValueTag::OctetString, "11"), "ifInErrors.3 is not a Counter32"},
        {"a TimeTicks that is no number", value(0, ValueTag::TimeTicks, "-5"), "sysUpTime.0 is not a TimeTicks"},
        {"an interface that is gone", value(4, ValueTag::NoSuchInstance, ""), "noSuchInstance (ifOutErrors.3)"},
        {"a binding for another object", [](GetObjectsResult& a) { a.bindings[5].nextOID = "1.3.6.1.2.1.2.2.1.13.4"; },
         "the answer does not match the request"},
        {"a binding missing", [](GetObjectsResult& a) { a.bindings.pop_back(); }, "the answer does not match the request"},
        {"an error naming a binding", error(5, 2), "genErr (ifHCInOctets.3)"},
        {"an error index beyond the bindings", error(2, 40), "noSuchName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer and the sampler are new for each case, since change alters the one and take
        // can alter what the other asks for.
        GetObjectsResult a = answer(true);
        c.change(a);
        InterfaceSampler sampler("3", SnmpVersion::V2c);
        const InterfaceSampler::Outcome outcome = sampler.take(a);
        EXPECT_FALSE(outcome.reading);
        // None of these may lead to another request: with the same cause, asking again could go on
        // without end.
        EXPECT_FALSE(outcome.askAgain);
        EXPECT_EQ(outcome.problem, c.problem);
    }
}

