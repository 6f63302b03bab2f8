#include "discovery/SnmpOperations.h"

#include "core/Settings.h"
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"

#include <exception>

namespace {

// The value a get, get-next or GetBulk binding carries: an empty OCTET STRING in SNMPv1, as always;
// NULL in SNMPv2c, as its agents expect.
std::uint8_t askingTag(std::int32_t version)
{
    return version == SnmpVersion::V1 ? ValueTag::OctetString : ValueTag::Null;
}

// The largest datagram an SNMPv1 operation takes, as always; an SNMPv2c answer (a GetBulk's above
// all) may fill a whole UDP datagram.
constexpr int v1BufferSize = 8192;
constexpr int v2cBufferSize = 65535;

GetNextResult bindingAt(const TSNMPInfo& message, std::size_t i)
{
    return GetNextResult {message.oidList.at(i), message.valueList.at(i).text, message.valueList.at(i).tag};
}

// Ends the client's socket period however an operation ends: after a failed or cancelled request
// a late answer must not wait in the socket for the next request to take it as its own.
class ActivePeriod {
public:
    explicit ActivePeriod(TIdSNMP& client) : client_(client) {}
    ~ActivePeriod() { client_.setActive(false); }

private:
    TIdSNMP& client_;
};

} // namespace

SnmpOperations::SnmpOperations()
{
    SNMPClient.ReceiveTimeout = 500;
    SNMPClient.setCommunity("public");
}

void SnmpOperations::prepareRequest(TIdSNMP& client, const std::string& address, const std::string& community,
                                    const std::string& oid, const std::string& value, std::uint8_t tag,
                                    std::int32_t pduType, std::int32_t version)
{
    client.setActive(true);
    client.ReceiveTimeout = SNMPtimeout.load();
    client.BufferSize = version == SnmpVersion::V1 ? v1BufferSize : v2cBufferSize;
    client.setCommunity(community);
    TSNMPInfo& request = client.requestMsg;
    request.reset();
    request.version = version;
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
                             const std::string& value, std::uint8_t tag, std::int32_t pduType,
                             std::int32_t version)
{
    prepareRequest(SNMPClient, address, community, oid, value, tag, pduType, version);
    SNMPClient.exchange();
    return SNMPClient.responseMsg.valueCount() >= 1;
}

GetObjectsResult SnmpOperations::getObjects(TIdSNMP& client, const std::string& address, const std::string& community,
                                            const std::vector<std::string>& oids, std::int32_t version)
{
    GetObjectsResult result;
    if (oids.empty()) {
        result.failure = "nothing to ask";
        return result;
    }
    const ActivePeriod period(client);
    try {
        prepareRequest(client, address, community, oids.front(), std::string(), askingTag(version),
                       ValueTag::GetRequest, version);
        for (std::size_t i = 1; i < oids.size(); ++i)
            client.requestMsg.addBinding(oids[i], std::string(), askingTag(version));
        client.exchange();
        const TSNMPInfo& response = client.responseMsg;
        if (response.packet.empty()) {
            result.failure = "no answer";
        } else if (!snmpMessageWellFormed(response.packet) || response.pduType != ValueTag::GetResponse ||
                   response.version != version) {
            result.failure = "malformed answer";
        } else {
            result.errorStatus = response.errorStatus;
            result.errorIndex = response.errorIndex;
            const std::size_t count = std::min(response.oidList.size(), response.valueList.size());
            for (std::size_t i = 0; i < count; ++i)
                result.bindings.push_back(bindingAt(response, i));
        }
    } catch (const std::exception& e) {
        result.failure = e.what();
    } catch (...) {
        result.failure = "exception";
    }
    if (!result.answered())
        result.bindings.clear();
    return result;
}

std::string SnmpOperations::SNMPGet(const std::string& address, const std::string& oid, const std::string& community,
                                    std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient);
    try {
        const bool answered =
            request(address, community, oid, std::string(), askingTag(version), ValueTag::GetRequest, version);
        std::string result = getText(SNMPClient);
        if (answered && version != SnmpVersion::V1) {
            const TSNMPInfo& response = SNMPClient.responseMsg;
            const std::string_view error = errorStatusName(response.errorStatus);
            const std::string_view exception = exceptionName(response.valueList.at(0).tag);
            if (response.errorStatus != 0)
                result = error.empty() ? std::string("error ") + std::to_string(response.errorStatus) : std::string(error);
            else if (!exception.empty())
                result = exception;
        }
        SNMPClient.setActive(false);
        return result;
    } catch (...) {
        return "exception";
    }
}

GetNextResult SnmpOperations::SNMPGetNext(const std::string& address, const std::string& oid,
                                          const std::string& community, std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient);
    try {
        GetNextResult result {std::string(), "no answer"};
        if (request(address, community, oid, std::string(), askingTag(version), ValueTag::GetNextRequest, version))
            result = bindingAt(SNMPClient.responseMsg, 0);
        SNMPClient.setActive(false);
        return result;
    } catch (const std::exception& e) {
        return GetNextResult {std::string(), e.what()};
    } catch (...) {
        return GetNextResult {std::string(), "exception"};
    }
}

std::string SnmpOperations::SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                                    const std::string& value, std::uint8_t type, std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient);
    try {
        std::string result = "no reply";
        if (request(address, community, oid, value, type, ValueTag::SetRequest, version)) {
            const std::int32_t status = SNMPClient.responseMsg.errorStatus;
            const std::string_view name = errorStatusName(status);
            if (status == 0)
                result = "successful";
            else if (version == SnmpVersion::V1 || name.empty())
                result = "unsuccessful";
            else
                result = "unsuccessful (" + std::string(name) + ")";
        }
        SNMPClient.setActive(false);
        return result;
    } catch (...) {
        return "exception";
    }
}

BulkResult SnmpOperations::SNMPGetBulk(const std::string& address, const std::string& oid,
                                       const std::string& community, std::int32_t maxRepetitions)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient);
    BulkResult result;
    try {
        prepareRequest(SNMPClient, address, community, oid, std::string(), askingTag(SnmpVersion::V2c),
                       ValueTag::GetBulkRequest, SnmpVersion::V2c);
        SNMPClient.requestMsg.setGetBulk(0, maxRepetitions);
        SNMPClient.exchange();
        const TSNMPInfo& response = SNMPClient.responseMsg;
        result.errorStatus = response.errorStatus;
        const std::size_t count = std::min(response.oidList.size(), response.valueList.size());
        result.bindings.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            result.bindings.push_back(bindingAt(response, i));
        if (count == 0)
            result.failure = "no answer";
        SNMPClient.setActive(false);
    } catch (const std::exception& e) {
        result.bindings.clear();
        result.failure = e.what();
    } catch (...) {
        result.bindings.clear();
        result.failure = "exception";
    }
    return result;
}
