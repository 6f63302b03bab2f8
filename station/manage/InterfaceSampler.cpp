/*
 * Builds the object list for one sample of an interface and checks the agent's answer against it.
 * The list depends on two flags, one for the 64-bit octet counters and one for the discontinuity
 * time, and take() clears a flag when the agent lacks such an object. Bindings and error indexes
 * are matched by position, so take() must be given the answer to the list that objects() returned
 * last, with no other take() between. An answer gives a reading, a problem or a request to ask
 * again.
 */
#include "manage/InterfaceSampler.h"

#include "protocol/Ber.h"

#include <charconv>
#include <limits>

namespace {

enum class Role { Uptime, InOctets, OutOctets, InErrors, OutErrors, InDiscards, OutDiscards, Speed, Discontinuity };

struct SampledObject {
    Role role;
    std::string oid;
    std::string name; // "ifInOctets.3", as the operator reads it
    std::uint8_t tag;
    bool optional; // the graph does without it when the agent lacks it
};

// The order set here is the order of the Get and of its bindings. For index "3" with wide set, the
// second entry is 1.3.6.1.2.1.31.1.1.1.6.3, named ifHCInOctets.3. The ifXTable objects are
// optional, while sysUpTime and the ifTable objects must be answered.
std::vector<SampledObject> sampledObjects(const std::string& index, bool wide, bool discontinuity)
{
    const auto ifTable = [&](int column, const char* name, std::uint8_t tag, Role role) {
        return SampledObject {role, "1.3.6.1.2.1.2.2.1." + std::to_string(column) + "." + index,
                              std::string(name) + "." + index, tag, false};
    };
    const auto ifXTable = [&](int column, const char* name, std::uint8_t tag, Role role) {
        return SampledObject {role, "1.3.6.1.2.1.31.1.1.1." + std::to_string(column) + "." + index,
                              std::string(name) + "." + index, tag, true};
    };
    std::vector<SampledObject> list {{Role::Uptime, "1.3.6.1.2.1.1.3.0", "sysUpTime.0", ValueTag::TimeTicks, false}};
    if (wide) {
        list.push_back(ifXTable(6, "ifHCInOctets", ValueTag::Counter64, Role::InOctets));
        list.push_back(ifXTable(10, "ifHCOutOctets", ValueTag::Counter64, Role::OutOctets));
    } else {
        list.push_back(ifTable(10, "ifInOctets", ValueTag::Counter, Role::InOctets));
        list.push_back(ifTable(16, "ifOutOctets", ValueTag::Counter, Role::OutOctets));
    }
    list.push_back(ifTable(14, "ifInErrors", ValueTag::Counter, Role::InErrors));
    list.push_back(ifTable(20, "ifOutErrors", ValueTag::Counter, Role::OutErrors));
    list.push_back(ifTable(13, "ifInDiscards", ValueTag::Counter, Role::InDiscards));
    list.push_back(ifTable(19, "ifOutDiscards", ValueTag::Counter, Role::OutDiscards));
    list.push_back(ifTable(5, "ifSpeed", ValueTag::Gauge, Role::Speed));
    if (discontinuity)
        list.push_back(ifXTable(19, "ifCounterDiscontinuityTime", ValueTag::TimeTicks, Role::Discontinuity));
    return list;
}

const char* typeName(std::uint8_t tag)
{
    switch (tag) {
    case ValueTag::Counter: return "Counter32";
    case ValueTag::Counter64: return "Counter64";
    case ValueTag::Gauge: return "Gauge32";
    case ValueTag::TimeTicks: return "TimeTicks";
    default: return "number";
    }
}

// The decimal text of an unsigned value no larger than `max`.
bool parseUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    // from_chars skips no blanks and takes no plus sign, and it stops at the first character that
    // is no digit; the test on ptr therefore refuses "12x". Values over 64 bits come back as an
    // error in ec.
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && value <= max;
}

} // namespace

// wide_ is only a first guess from the version: take() clears it when a v2c or v3 agent has no
// 64-bit counters.
InterfaceSampler::InterfaceSampler(std::string index, std::int32_t version)
    : index_(std::move(index)), version_(version), wide_(version != SnmpVersion::V1)
{
}

std::vector<std::string> InterfaceSampler::objects() const
{
    std::vector<std::string> oids;
    for (const SampledObject& o : sampledObjects(index_, wide_, discontinuity_))
        oids.push_back(o.oid);
    return oids;
}

InterfaceSampler::Outcome InterfaceSampler::take(const GetObjectsResult& answer)
{
    Outcome outcome;
    if (!answer.answered()) {
        outcome.problem = answer.failure;
        return outcome;
    }
    // Built before drop can clear a flag, so positions still match the request that was answered.
    const std::vector<SampledObject> list = sampledObjects(index_, wide_, discontinuity_);
    // The agent lacks an object the graph can do without: ask without it.
    const auto drop = [&](const SampledObject& o) {
        if (o.role == Role::Discontinuity)
            discontinuity_ = false;
        else
            wide_ = false;
        outcome.askAgain = true;
    };
    if (answer.errorStatus != 0) {
        // The index counts from 1, and 0 or anything past the list names no object. With the
        // discontinuity time asked for, index 9 leads to list[8], ifCounterDiscontinuityTime,
        // which is optional and gets dropped.
        const std::size_t at = static_cast<std::size_t>(answer.errorIndex);
        const SampledObject* culprit = at >= 1 && at <= list.size() ? &list[at - 1] : nullptr;
        // noSuchName: SNMPv1's way of saying that the agent lacks the object.
        if (answer.errorStatus == 2 && culprit && culprit->optional) {
            drop(*culprit);
            return outcome;
        }
        const std::string_view name = errorStatusName(answer.errorStatus);
        outcome.problem = name.empty() ? "error " + std::to_string(answer.errorStatus) : std::string(name);
        if (culprit)
            outcome.problem += " (" + culprit->name + ")";
        return outcome;
    }
    if (answer.bindings.size() != list.size()) {
        outcome.problem = "the answer does not match the request";
        return outcome;
    }
    CounterReading reading;
    reading.wideOctets = wide_;
    std::uint32_t speed = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const SampledObject& o = list[i];
        const GetNextResult& b = answer.bindings[i];
        if (b.nextOID != o.oid) {
            outcome.problem = "the answer does not match the request";
            return outcome;
        }
        // An exception stands for one binding only, so the loop goes on after a drop; one answer
        // can clear both flags and save a Get.
        if (b.isException()) {
            if (o.optional) {
                drop(o);
                continue;
            }
            outcome.problem = std::string(exceptionName(b.tag)) + " (" + o.name + ")";
            return outcome;
        }
        // Counter32, Gauge32 and TimeTicks are all 32-bit, so the narrowing to small below loses
        // nothing for them; only the octet roles keep the full value.
        const std::uint64_t max = o.tag == ValueTag::Counter64 ? std::numeric_limits<std::uint64_t>::max()
                                                              : std::numeric_limits<std::uint32_t>::max();
        std::uint64_t value = 0;
        if (b.tag != o.tag || !parseUnsigned(b.value, max, value)) {
            outcome.problem = o.name + " is not a " + typeName(o.tag);
            return outcome;
        }
        const auto small = static_cast<std::uint32_t>(value);
        switch (o.role) {
        case Role::Uptime: reading.uptime = small; break;
        case Role::InOctets: reading.inOctets = value; break;
        case Role::OutOctets: reading.outOctets = value; break;
        case Role::InErrors: reading.inErrors = small; break;
        case Role::OutErrors: reading.outErrors = small; break;
        case Role::InDiscards: reading.inDiscards = small; break;
        case Role::OutDiscards: reading.outDiscards = small; break;
        case Role::Speed: speed = small; break;
        case Role::Discontinuity: reading.discontinuity = small; break;
        }
    }
    // After a drop the reading has gaps, such as octets left unset, so it is not handed out.
    if (outcome.askAgain)
        return outcome;
    outcome.reading = reading;
    outcome.speed = speed;
    return outcome;
}
