#include "manage/SnmpAccess.h"

#include "core/StationWindows.h"
#include "discovery/TscanIPrangeForm.h"

namespace {

// Goes through the operations published by the IP range scan window, which owns the station's
// one SNMP client.
class StationSnmpAccess : public SnmpAccess {
public:
    std::string get(const std::string& address, const std::string& oid, const std::string& community) override
    {
        return scanIPrangeForm->SNMPGet(address, oid, community);
    }
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community) override
    {
        return scanIPrangeForm->SNMPGetNext(address, oid, community);
    }
    std::string set(const std::string& address, const std::string& community, const std::string& oid,
                    const std::string& value, std::uint8_t type) override
    {
        return scanIPrangeForm->SNMPSet(address, community, oid, value, type);
    }
};

} // namespace

SnmpAccess& stationSnmp()
{
    static StationSnmpAccess access;
    return access;
}
