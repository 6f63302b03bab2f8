#include "manage/SnmpAccess.h"

namespace {

class StationSnmpAccess : public SnmpAccess {
public:
    std::string get(const std::string& address, const std::string& oid, const std::string& community) override
    {
        return operations().SNMPGet(address, oid, community);
    }
    GetNextResult getNext(const std::string& address, const std::string& oid, const std::string& community) override
    {
        return operations().SNMPGetNext(address, oid, community);
    }
    std::string set(const std::string& address, const std::string& community, const std::string& oid,
                    const std::string& value, std::uint8_t type) override
    {
        return operations().SNMPSet(address, community, oid, value, type);
    }

private:
    static SnmpOperations& operations()
    {
        static SnmpOperations ops;
        return ops;
    }
};

} // namespace

SnmpAccess& stationSnmp()
{
    static StationSnmpAccess access;
    return access;
}
