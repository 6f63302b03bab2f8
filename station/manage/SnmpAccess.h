#pragma once

#include "discovery/SnmpOperations.h"

#include <cstdint>
#include <string>

// The get, get-next, set and GetBulk that the manage window's walks, browser and cell editor use.
// None of them fails towards the caller: every outcome is a value or a result text. `version` is
// the device's SNMP version (SnmpVersion::V1, V2c or V3).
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
    // SNMPv2c and SNMPv3 only.
    virtual BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& community,
                               std::int32_t maxRepetitions, std::int32_t version) = 0;
};

// The station's SNMP operations, each on a client of its own (any thread; a job's cancel ends its wait).
SnmpAccess& stationSnmp();

// The station's SNMP operations for one walk: every request on one client whose socket stays open
// until the access goes (SnmpOperations::keepSocket), so a walk of thousands of requests opens one
// socket, not one per request. Answers are matched by request-id and source as always. For one
// thread at a time; a job's cancel ends its wait.
class WalkSnmpAccess : public SnmpAccess {
public:
    WalkSnmpAccess();
    GetNextResult get(const std::string& address, const std::string& oid, const std::string& community,
                      std::int32_t version) override;
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community,
                          std::int32_t version) override;
    std::string set(const std::string& address, const std::string& community, const std::string& oid,
                    const std::string& value, std::uint8_t type, std::int32_t version) override;
    BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& community,
                       std::int32_t maxRepetitions, std::int32_t version) override;

private:
    SnmpOperations operations_;
};
