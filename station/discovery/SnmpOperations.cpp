/*
 * Performs single SNMP exchanges (get, get-next, get-bulk, set) and turns each outcome into a
 * result value or text. prepareRequest fills the client's request message, exchange sends it
 * through the client itself or, for SNMPv3, through an SnmpV3Client, and the caller then reads the
 * client's responseMsg, where an empty packet means that no answer came. The SNMP-prefixed methods
 * share SNMPClient and hold mutex_ for the whole operation; getObjects works on the client it is
 * given and takes no lock.
 */
#include "discovery/SnmpOperations.h"

#include "core/Settings.h"
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SnmpV3Client.h"
#include "protocol/SnmpV3Devices.h"

#include <exception>

namespace {

// The largest datagram an SNMPv1 operation takes, as always; an SNMPv2c answer (a GetBulk's above
// all) may fill a whole UDP datagram.
constexpr int v1BufferSize = 8192;
constexpr int v2cBufferSize = 65535;

// The checked at() turns a missing entry into an exception, which the operations catch and report
// as a failure.
GetNextResult bindingAt(const TSNMPInfo& message, std::size_t i)
{
    return GetNextResult {message.oidList.at(i), message.valueList.at(i).text, message.valueList.at(i).tag,
                          message.errorStatus};
}

// Ends the client's socket period however an operation ends, unless the socket is kept: the
// request-id and source matching then drop a late answer that waits in it.
class ActivePeriod {
public:
    ActivePeriod(TIdSNMP& client, bool keep) : client_(client), keep_(keep) {}
    ~ActivePeriod()
    {
        if (!keep_)
            client_.setActive(false);
    }

private:
    TIdSNMP& client_;
    bool keep_;
};

// No answer: the SNMPv3 refusal by name, else the silent agent's text.
GetNextResult refused(const std::string& refusal, const char* silence)
{
    if (refusal.empty())
        return GetNextResult {std::string(), silence};
    // Silence and refusal both come back as text in the value with an empty OID; the refused flag
    // is what lets a caller tell them apart.
    GetNextResult result {std::string(), refusal};
    result.refused = true;
    return result;
}

} // namespace

std::string errorStatusText(std::int32_t status)
{
    // A status without a known name keeps its number: if 99 has none, the text is "error 99".
    const std::string_view name = errorStatusName(status);
    return name.empty() ? "error " + std::to_string(status) : std::string(name);
}

std::string answerText(const GetNextResult& answer)
{
    // The error status is tested first, because it concerns the whole answer and a binding that
    // comes with it may be just the request's echo. An exception tag concerns the single binding
    // and is tested next.
    if (answer.isError())
        return errorStatusText(answer.errorStatus);
    if (answer.isException())
        return std::string(exceptionName(answer.tag));
    return answer.value;
}

SnmpOperations::SnmpOperations()
{
    // A starting value only: prepareRequest replaces it with SNMPtimeout before each request.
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
    if (version == SnmpVersion::V3)
        client.setActive(false); // an SNMPv3 request goes out on a socket of its own
    client.setCommunity(community);
    TSNMPInfo& request = client.requestMsg;
    // The message object is reused from one operation to the next, so it is reset before the new
    // fields and the binding go in.
    request.reset();
    request.version = version;
    request.host = address;
    request.port = 161;
    // Only a set carries the caller's value and tag. Any other request goes out with a Null
    // binding, whatever was passed for them.
    if (pduType == ValueTag::SetRequest)
        request.addBinding(oid, value, tag);
    else
        request.addBinding(oid, std::string(), ValueTag::Null);
    request.pduType = pduType;
}

std::string SnmpOperations::getText(TIdSNMP& client)
{
    // Reads what the last exchange left in this client, so it has to be called before the next
    // request on it.
    return client.responseMsg.valueCount() >= 1 ? client.responseMsg.valueAt(0) : std::string("No reply!");
}

// Returns the text of an SNMPv3 refusal. An empty return is no sign of success, as a timeout gives
// it too; callers must look at responseMsg.packet to learn whether an answer came.
std::string SnmpOperations::exchange(TIdSNMP& client)
{
    TSNMPInfo& request = client.requestMsg;
    if (request.version != SnmpVersion::V3) {
        client.exchange();
        return {};
    }
    // Cleared before the credentials are looked up: without this, the early return below would
    // leave the previous answer in place and the caller would take it for the new one.
    client.responseMsg.reset();
    const std::optional<SnmpV3Credentials> credentials = snmpV3::credentials(request.host);
    if (!credentials)
        return "no SNMPv3 user for this device";
    SnmpV3Client v3(snmpV3::engines());
    v3.ReceiveTimeout = client.ReceiveTimeout;
    v3.BufferSize = client.BufferSize;
    request.requestId = newMessageId();
    const SnmpV3Result result = v3.exchange(request, client.responseMsg, *credentials);
    // A timeout is not reported as a refusal, so that each caller can use its own words for a
    // silent device ("No reply!", "no answer", "no reply").
    if (result.ok() || result.status == UsmStatus::noResponse)
        return {};
    return result.text();
}

bool SnmpOperations::request(const std::string& address, const std::string& community, const std::string& oid,
                             const std::string& value, std::uint8_t tag, std::int32_t pduType,
                             std::int32_t version, std::string& refusal)
{
    prepareRequest(SNMPClient, address, community, oid, value, tag, pduType, version);
    refusal = exchange(SNMPClient);
    // True means that some answer arrived, which may still carry an error status or no binding at
    // all.
    return !SNMPClient.responseMsg.packet.empty();
}

// Takes no lock itself: SNMPGetAnswer and SNMPGet hold mutex_ around the call.
GetNextResult SnmpOperations::getAnswer(const std::string& address, const std::string& oid,
                                        const std::string& community, std::int32_t version)
{
    // Declared outside the try block, so the socket period also ends after an exception has been
    // caught.
    const ActivePeriod period(SNMPClient, keepSocket_);
    try {
        std::string refusal;
        if (!request(address, community, oid, std::string(), ValueTag::Null, ValueTag::GetRequest, version, refusal))
            return refused(refusal, "No reply!");
        const TSNMPInfo& response = SNMPClient.responseMsg;
        if (response.valueCount() >= 1)
            return bindingAt(response, 0);
        // An answer without its binding: tooBig, or nothing at all.
        if (response.errorStatus == 0)
            return GetNextResult {std::string(), "No reply!"};
        // For example, tooBig (status 1) without bindings gives an empty OID and value, tag 0 and
        // errorStatus 1.
        return GetNextResult {std::string(), std::string(), 0, response.errorStatus};
    } catch (...) {
        return GetNextResult {std::string(), "exception"};
    }
}

GetNextResult SnmpOperations::SNMPGetAnswer(const std::string& address, const std::string& oid,
                                            const std::string& community, std::int32_t version)
{
    std::lock_guard lock(mutex_);
    return getAnswer(address, oid, community, version);
}

// Asks for all the OIDs in one request and accepts the answer only if it is well formed, is a
// GetResponse and has the version asked for. The socket period always ends with the call, whatever
// keepSocket_ says.
GetObjectsResult SnmpOperations::getObjects(TIdSNMP& client, const std::string& address, const std::string& community,
                                            const std::vector<std::string>& oids, std::int32_t version)
{
    GetObjectsResult result;
    // Must come before oids.front(), which is undefined on an empty vector.
    if (oids.empty()) {
        result.failure = "nothing to ask";
        return result;
    }
    const ActivePeriod period(client, false);
    try {
        prepareRequest(client, address, community, oids.front(), std::string(), ValueTag::Null,
                       ValueTag::GetRequest, version);
        // Starts at 1 because prepareRequest has already added the first OID: of three OIDs, this
        // loop adds the second and third.
        for (std::size_t i = 1; i < oids.size(); ++i)
            client.requestMsg.addBinding(oids[i], std::string(), ValueTag::Null);
        const std::string refusal = exchange(client);
        const TSNMPInfo& response = client.responseMsg;
        if (response.packet.empty()) {
            result.failure = refusal.empty() ? "no answer" : refusal;
        } else if (!snmpMessageWellFormed(response.packet) || response.pduType != ValueTag::GetResponse ||
                   response.version != version) {
            result.failure = "malformed answer";
        } else {
            result.errorStatus = response.errorStatus;
            result.errorIndex = response.errorIndex;
            // Pairs only entries present in both lists: three OIDs with two values give two
            // bindings.
            const std::size_t count = std::min(response.oidList.size(), response.valueList.size());
            for (std::size_t i = 0; i < count; ++i)
                result.bindings.push_back(bindingAt(response, i));
        }
    } catch (const std::exception& e) {
        result.failure = e.what();
    } catch (...) {
        result.failure = "exception";
    }
    // An exception in the middle of the copying may leave some bindings behind; a result that does
    // not count as answered hands none of them on.
    if (!result.answered())
        result.bindings.clear();
    return result;
}

std::string SnmpOperations::SNMPGet(const std::string& address, const std::string& oid, const std::string& community,
                                    std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const GetNextResult answer = getAnswer(address, oid, community, version);
    // SNMPv1 keeps the echoed binding's text, which the probes take as the device's (empty) value.
    if (version == SnmpVersion::V1)
        return answer.isError() && answer.nextOID.empty() ? errorStatusText(answer.errorStatus) : answer.value;
    return answerText(answer);
}

GetNextResult SnmpOperations::SNMPGetNext(const std::string& address, const std::string& oid,
                                          const std::string& community, std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient, keepSocket_);
    try {
        std::string refusal;
        // This default stands when an answer arrives with neither a binding nor an error status.
        GetNextResult result {std::string(), "no answer"};
        if (!request(address, community, oid, std::string(), ValueTag::Null, ValueTag::GetNextRequest, version,
                     refusal)) {
            result = refused(refusal, "no answer");
        } else {
            const TSNMPInfo& response = SNMPClient.responseMsg;
            if (response.valueCount() >= 1)
                result = bindingAt(response, 0);
            else if (response.errorStatus != 0)
                result = GetNextResult {std::string(), std::string(), 0, response.errorStatus};
        }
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
    const ActivePeriod period(SNMPClient, keepSocket_);
    try {
        std::string refusal;
        if (!request(address, community, oid, value, type, ValueTag::SetRequest, version, refusal))
            return refusal.empty() ? "no reply" : refusal;
        const TSNMPInfo& response = SNMPClient.responseMsg;
        // Success takes both an error status of 0 and at least one binding in the answer; an
        // answer with neither error nor binding counts as "no reply".
        if (response.errorStatus != 0)
            return "unsuccessful (" + errorStatusText(response.errorStatus) + ")";
        return response.valueCount() >= 1 ? "successful" : "no reply";
    } catch (...) {
        return "exception";
    }
}

BulkResult SnmpOperations::SNMPGetBulk(const std::string& address, const std::string& oid,
                                       const std::string& community, std::int32_t maxRepetitions,
                                       std::int32_t version)
{
    std::lock_guard lock(mutex_);
    const ActivePeriod period(SNMPClient, keepSocket_);
    BulkResult result;
    try {
        prepareRequest(SNMPClient, address, community, oid, std::string(), ValueTag::Null, ValueTag::GetBulkRequest,
                       version);
        // With no non-repeaters, the one OID of the request is the repeating one, and the agent
        // may return up to maxRepetitions successors of it.
        SNMPClient.requestMsg.setGetBulk(0, maxRepetitions);
        // Set once more after setGetBulk, so that the caller's version is the one that goes out.
        SNMPClient.requestMsg.version = version;
        const std::string refusal = exchange(SNMPClient);
        const TSNMPInfo& response = SNMPClient.responseMsg;
        if (response.packet.empty()) {
            result.failure = refusal.empty() ? "no answer" : refusal;
            // Marks a named SNMPv3 refusal, as opposed to a device that stayed silent.
            result.refused = !refusal.empty();
            return result;
        }
        result.errorStatus = response.errorStatus;
        const std::size_t count = std::min(response.oidList.size(), response.valueList.size());
        result.bindings.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            result.bindings.push_back(bindingAt(response, i));
        // An empty answer with an error status is left without a failure text, since errorStatus
        // already tells the caller what happened.
        if (count == 0 && result.errorStatus == 0)
            result.failure = "no answer";
    } catch (const std::exception& e) {
        // Bindings copied before the exception are dropped, so a failed result does not pass for a
        // shorter answer.
        result.bindings.clear();
        result.failure = e.what();
    } catch (...) {
        result.bindings.clear();
        result.failure = "exception";
    }
    return result;
}
