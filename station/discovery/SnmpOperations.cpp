#include "discovery/SnmpOperations.h"

#include "core/Settings.h"
#include "protocol/Ber.h"

#include <exception>

SnmpOperations::SnmpOperations()
{
    SNMPClient.ReceiveTimeout = 500;
    SNMPClient.setCommunity("public");
}

void SnmpOperations::prepareRequest(TIdSNMP& client, const std::string& address, const std::string& community,
                                    const std::string& oid, const std::string& value, std::uint8_t tag,
                                    std::int32_t pduType)
{
    client.setActive(true);
    client.ReceiveTimeout = SNMPtimeout.load();
    client.setCommunity(community);
    TSNMPInfo& request = client.requestMsg;
    request.reset();
    request.host = address;
    request.port = 161;
    request.addBinding(oid, value, tag);
    request.pduType = pduType;
}

std::string SnmpOperations::getText(TIdSNMP& client)
{
    return client.responseMsg.valueCount() >= 1 ? client.responseMsg.valueAt(0) : std::string("No reply!");
}

bool SnmpOperations::request(const std::string& address, const std::string& community, const std::string& oid,
                             const std::string& value, std::uint8_t tag, std::int32_t pduType)
{
    prepareRequest(SNMPClient, address, community, oid, value, tag, pduType);
    SNMPClient.exchange();
    return SNMPClient.responseMsg.valueCount() >= 1;
}

std::string SnmpOperations::SNMPGet(const std::string& address, const std::string& oid, const std::string& community)
{
    std::lock_guard lock(mutex_);
    try {
        request(address, community, oid, std::string(), ValueTag::OctetString, ValueTag::GetRequest);
        std::string result = getText(SNMPClient);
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
