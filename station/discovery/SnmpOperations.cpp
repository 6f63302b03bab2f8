#include "discovery/SnmpOperations.h"

#include "core/Settings.h"
#include "protocol/Ber.h"

#include <exception>

SnmpOperations::SnmpOperations()
{
    SNMPClient.ReceiveTimeout = 500;
    SNMPClient.setCommunity("public");
}

bool SnmpOperations::request(const std::string& address, const std::string& community, const std::string& oid,
                             const std::string& value, std::uint8_t tag, std::int32_t pduType)
{
    SNMPClient.setActive(true);
    SNMPClient.ReceiveTimeout = SNMPtimeout.load();
    SNMPClient.setCommunity(community);
    TSNMPInfo& request = SNMPClient.requestMsg;
    request.reset();
    request.host = address;
    request.port = 161;
    request.addBinding(oid, value, tag);
    request.pduType = pduType;
    SNMPClient.exchange();
    return SNMPClient.responseMsg.valueCount() >= 1;
}

std::string SnmpOperations::SNMPGet(const std::string& address, const std::string& oid, const std::string& community)
{
    std::lock_guard lock(mutex_);
    try {
        std::string result = "No reply!";
        if (request(address, community, oid, std::string(), ValueTag::OctetString, ValueTag::GetRequest))
            result = SNMPClient.responseMsg.valueAt(0);
        SNMPClient.setActive(false);
        return result;
    } catch (...) {
        return "exception";
    }
}

GetNextResult SnmpOperations::SNMPGetNext(const std::string& address, const std::string& oid,
                                          const std::string& community)
{
    std::lock_guard lock(mutex_);
    try {
        GetNextResult result {std::string(), "no answer"};
        if (request(address, community, oid, std::string(), ValueTag::OctetString, ValueTag::GetNextRequest))
            result = GetNextResult {SNMPClient.responseMsg.oidList.at(0), SNMPClient.responseMsg.valueAt(0)};
        SNMPClient.setActive(false);
        return result;
    } catch (const std::exception& e) {
        return GetNextResult {std::string(), e.what()};
    } catch (...) {
        return GetNextResult {std::string(), "exception"};
    }
}

std::string SnmpOperations::SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                                    const std::string& value, std::uint8_t type)
{
    std::lock_guard lock(mutex_);
    try {
        std::string result = "no reply";
        if (request(address, community, oid, value, type, ValueTag::SetRequest))
            result = SNMPClient.responseMsg.errorStatus == 0 ? "successful" : "unsuccessful";
        SNMPClient.setActive(false);
        return result;
    } catch (...) {
        return "exception";
    }
}
