#pragma once

// What one sample of an interface asks the agent for, in one Get, and what its answer gives: the
// interface's counters with the agent's sysUpTime, each binding checked against the object asked
// for and the type that object has.

#include "discovery/SnmpOperations.h"
#include "manage/TrafficRates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class InterfaceSampler {
public:
    // `index` names the interface's row of ifTable ("3"); `version` is the device's SNMP version.
    // The 64-bit octet counters are asked for when the version has them (SNMPv2c and later).
    InterfaceSampler(std::string index, std::int32_t version);

    // The objects of the next Get, in order.
    std::vector<std::string> objects() const;

    struct Outcome {
        std::optional<CounterReading> reading;
        std::optional<std::uint32_t> speed; // ifSpeed (bit/s) with a reading
        // Why there is no reading ("no answer", "noSuchInstance (ifInOctets.3)", ...).
        std::string problem;
        // The agent lacks an object that a graph can do without (the 64-bit octet counters, the
        // discontinuity time): it is no longer asked for, and the Get should go out again at once.
        bool askAgain = false;
    };
    // Reads the answer to a Get of objects().
    Outcome take(const GetObjectsResult& answer);

    // The octet counters asked for now.
    bool wideOctets() const { return wide_; }

private:
    std::string index_;
    std::int32_t version_;
    bool wide_;
    bool discontinuity_ = true;
};
