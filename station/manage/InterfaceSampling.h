#pragma once

// The sampling behind one interface graph, on the station's job model: a Get at once and then one
// every `graphInterval` seconds until the job is cancelled, each answer turned into a point or a
// gap on the worker and handed to the GUI thread.

#include "core/Job.h"
#include "discovery/SnmpOperations.h"
#include "manage/TrafficHistory.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The interface a graph shows, as the manage window's interfaces table named it.
struct GraphedInterface {
    QString address; // dotted IPv4
    QString community;
    std::int32_t version = SnmpVersion::V1;
    QString index;       // the interface's row of ifTable ("3")
    QString description; // ifDescr as the table showed it
};

// What one sample hands to the graph window.
struct GraphSample {
    TrafficPoint point;
    bool wideOctets = false;            // the octet counters read: 64-bit or 32-bit
    std::optional<std::uint32_t> speed; // ifSpeed (bit/s) of the answer
    int intervalSeconds = 0;            // the sampling interval in force
    QString problem;                    // why an answer gave no reading
};

// The Get of one sample. SNMPv1 and SNMPv2c devices are read through their community; a device of
// another security model brings a reader of its own.
class ObjectReader {
public:
    virtual ~ObjectReader() = default;
    virtual GetObjectsResult get(const std::vector<std::string>& oids) = 0;
};
// The reader for the interface's device, made on the worker that uses it.
std::unique_ptr<ObjectReader> objectReaderFor(const GraphedInterface& target);

// Starts the sampling of `target`; `deliver` runs on the GUI thread for each sample while `stamp`
// is current and `jobs` exists.
JobRef startInterfaceSampling(Jobs& jobs, const Stamp& stamp, const GraphedInterface& target,
                              std::function<void(const GraphSample&)> deliver);
