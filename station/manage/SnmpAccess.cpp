/*
 * Provides two implementations of the SnmpAccess interface, both of which forward to
 * SnmpOperations and differ in how long that client lives. The object behind stationSnmp makes a
 * fresh client for each call and holds no state, so callers can share it. WalkSnmpAccess holds one
 * client for its whole life, which suits a long run of requests to a device.
 */
#include "manage/SnmpAccess.h"

namespace {

// Each operation on a client of its own: the operations of the jobs that run at once (a fill, a
// Get, the device info dialog) never wait for one another, and each honours its own job's cancel.
class StationSnmpAccess : public SnmpAccess {
public:
    GetNextResult get(const std::string& address, const std::string& oid, const std::string& community,
                      std::int32_t version) override
    {
        // The temporary client lives until the end of the full expression, so it is destroyed once
        // the call has returned its result.
        return SnmpOperations().SNMPGetAnswer(address, oid, community, version);
    }
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community,
                          std::int32_t version) override
    {
        return SnmpOperations().SNMPGetNext(address, oid, community, version);
    }
    std::string set(const std::string& address, const std::string& community, const std::string& oid,
                    const std::string& value, std::uint8_t type, std::int32_t version) override
    {
        // Here the community comes before the OID, unlike in the reading operations. Both are
        // strings, so a swap would compile unnoticed.
        return SnmpOperations().SNMPSet(address, community, oid, value, type, version);
    }
    BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& community,
                       std::int32_t maxRepetitions, std::int32_t version) override
    {
        return SnmpOperations().SNMPGetBulk(address, oid, community, maxRepetitions, version);
    }
};

} // namespace

SnmpAccess& stationSnmp()
{
    // Created on the first call, which C++ makes thread-safe for a local static, and kept until
    // the program ends, so the returned reference stays usable.
    static StationSnmpAccess access;
    return access;
}

WalkSnmpAccess::WalkSnmpAccess()
{
    // Set in the constructor so that it is in force before the first request; all four operations
    // below go through this one client.
    operations_.keepSocket(true);
}

GetNextResult WalkSnmpAccess::get(const std::string& address, const std::string& oid, const std::string& community,
                                  std::int32_t version)
{
    return operations_.SNMPGetAnswer(address, oid, community, version);
}

GetNextResult WalkSnmpAccess::getNext(const std::string& address, const std::string& oid,
                                      const std::string& community, std::int32_t version)
{
    return operations_.SNMPGetNext(address, oid, community, version);
}

std::string WalkSnmpAccess::set(const std::string& address, const std::string& community, const std::string& oid,
                                const std::string& value, std::uint8_t type, std::int32_t version)
{
    return operations_.SNMPSet(address, community, oid, value, type, version);
}

BulkResult WalkSnmpAccess::getBulk(const std::string& address, const std::string& oid, const std::string& community,
                                   std::int32_t maxRepetitions, std::int32_t version)
{
    return operations_.SNMPGetBulk(address, oid, community, maxRepetitions, version);
}
