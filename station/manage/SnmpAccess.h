#pragma once

#include "discovery/SnmpOperations.h"

#include <cstdint>
#include <string>

// The get, get-next, set and GetBulk that the manage window's walks, browser and cell editor use.
// None of them fails towards the caller: every outcome is a value or a result text. `version` is
// the device's SNMP version (SnmpVersion::V1 or V2c).
class SnmpAccess {
public:
    virtual ~SnmpAccess() = default;
    // The answer's binding with its error-status (SnmpOperations::SNMPGetAnswer); answerText gives
    // what the operator is shown.
    virtual GetNextResult get(const std::string& address, const std::string& oid, const std::string& community,
                              std::int32_t version) = 0;
    virtual GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community,
                                  std::int32_t version) = 0;
    virtual std::string set(const std::string& address, const std::string& community, const std::string& oid,
                            const std::string& value, std::uint8_t type, std::int32_t version) = 0;
    // SNMPv2c only.
    virtual BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& community,
                               std::int32_t maxRepetitions) = 0;
};

// The station's SNMP operations, each on a client of its own (any thread; a job's cancel ends its wait).
SnmpAccess& stationSnmp();
