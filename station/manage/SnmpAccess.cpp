#include "manage/SnmpAccess.h"

#include "core/StationWindows.h"
#include "discovery/TscanIPrangeForm.h"

namespace {

// Goes through the operations published by the IP range scan window, which owns the station's
// one SNMP client; SNMPv2c, and a get whose error the window names, go to that client's operations
// directly.
class StationSnmpAccess : public SnmpAccess {
public:
    GetNextResult get(const std::string& address, const std::string& oid, const std::string& community,
                      std::int32_t version) override
    {
        return scanIPrangeForm->snmpOperations().SNMPGetAnswer(address, oid, community, version);
    }
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community,
                          std::int32_t version) override
    {
        if (version != SnmpVersion::V1)
            return scanIPrangeForm->snmpOperations().SNMPGetNext(address, oid, community, version);
        return scanIPrangeForm->SNMPGetNext(address, oid, community);
    }
    std::string set(const std::string& address, const std::string& community, const std::string& oid,
                    const std::string& value, std::uint8_t type, std::int32_t version) override
    {
        if (version != SnmpVersion::V1)
            return scanIPrangeForm->snmpOperations().SNMPSet(address, community, oid, value, type, version);
        return scanIPrangeForm->SNMPSet(address, community, oid, value, type);
    }
    BulkResult getBulk(const std::string& address, const std::string& oid, const std::string& community,
                       std::int32_t maxRepetitions, std::int32_t version) override
    {
        return scanIPrangeForm->snmpOperations().SNMPGetBulk(address, oid, community, maxRepetitions, version);
    }
};

} // namespace

SnmpAccess& stationSnmp()
{
    static StationSnmpAccess access;
    return access;
}
