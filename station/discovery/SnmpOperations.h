#pragma once

// The station's get, get-next and set of one MIB object of one device, and the GetBulk of SNMPv2c,
// over one shared SNMP client. Each operation runs whole and alone on the client and never fails
// towards its caller: every outcome becomes a value or a result text. Every operation speaks
// SNMPv1 unless told SnmpVersion::V2c or V3; a v1 request goes out exactly as it always has. An
// SNMPv3 request goes out under the security the station keeps for the address (SnmpV3Devices.h),
// and the agent's refusal of it comes back by name ("authentication failed: ...") where a silent
// agent gives its "no answer" text.

#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct GetNextResult {
    std::string nextOID;
    std::string value;
    // The value's tag; an SNMPv2 exception (noSuchObject, noSuchInstance, endOfMibView) means
    // that the agent has no object there: a walk ends at it.
    std::uint8_t tag = 0;
    // The error-status of the agent's answer (0: none). An answer with an error and no binding has
    // an empty nextOID and value.
    std::int32_t errorStatus = 0;
    // An SNMPv3 request the agent refused (or the station could not secure): value names why.
    bool refused = false;
    bool isException() const { return !exceptionName(tag).empty(); }
    bool isError() const { return errorStatus != 0; }
};

// The name of an error-status ("genErr"), or "error N" for one that no SNMP version defines.
std::string errorStatusText(std::int32_t status);
// What the operator is shown for a get's answer: the agent's error or exception by name, else the
// value text (or, without an answer, its failure text).
std::string answerText(const GetNextResult& answer);

// A GetBulk's answer: its bindings in the agent's order and its error-status, or, without an
// answer, why ("no answer" or the socket error's message).
struct BulkResult {
    std::vector<GetNextResult> bindings;
    std::int32_t errorStatus = 0;
    std::string failure;
    bool refused = false; // failure is an SNMPv3 refusal
};

// A Get of several objects in one request: the answer's bindings in the agent's order with its
// error-status and error-index, or, with no usable answer, why ("no answer", "malformed answer" or
// the socket error's message).
struct GetObjectsResult {
    std::vector<GetNextResult> bindings;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    std::string failure;
    bool answered() const { return failure.empty(); }
};

class SnmpOperations {
public:
    SnmpOperations();

    // The agent's value text; "No reply!" without an answer, "exception" on a socket error. An
    // error-status shows by its name ("genErr", "tooBig"), except that an SNMPv1 answer with an error
    // and the echoed binding gives that binding's text, as always (noSuchName: an empty text). In
    // SNMPv2c an exception shows by its name ("noSuchObject").
    std::string SNMPGet(const std::string& address, const std::string& oid, const std::string& community,
                        std::int32_t version = SnmpVersion::V1);
    // A get's answer whole: its first binding with the answer's error-status; without an answer an
    // empty nextOID with "No reply!" or "exception".
    GetNextResult SNMPGetAnswer(const std::string& address, const std::string& oid, const std::string& community,
                                std::int32_t version = SnmpVersion::V1);
    // The next OID and its value with the answer's error-status; empty nextOID with "no answer" or the
    // socket error's message when no answer came.
    GetNextResult SNMPGetNext(const std::string& address, const std::string& oid, const std::string& community,
                              std::int32_t version = SnmpVersion::V1);
    // "successful", "unsuccessful (<error-status name>)", "no reply" or "exception". `type` is the
    // value tag to encode under.
    std::string SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                        const std::string& value, std::uint8_t type, std::int32_t version = SnmpVersion::V1);
    // A GetBulkRequest (SNMPv2c, or SNMPv3 when told) for the objects after `oid`: no non-repeaters, `maxRepetitions`
    // repetitions of the one binding.
    BulkResult SNMPGetBulk(const std::string& address, const std::string& oid, const std::string& community,
                           std::int32_t maxRepetitions, std::int32_t version = SnmpVersion::V2c);

    TIdSNMP SNMPClient;

    // Keeps the client's socket open from one operation to the next (by default each operation has
    // a fresh one). Every request still goes out under a new request-id and takes only the answer
    // that carries it from the address and port asked, so a late answer, a second copy of one or an
    // answer from elsewhere waiting in the socket is dropped. A walk keeps one socket for all its
    // requests this way.
    void keepSocket(bool keep) { keepSocket_ = keep; }

    // Step 1 to 6 of every operation, on any client: the socket, the current time-out and
    // community, the version, one binding. The probe engine prepares its own clients' gets with it.
    // Only a set carries `value` under `tag`; every other request's value is NULL.
    static void prepareRequest(TIdSNMP& client, const std::string& address, const std::string& community,
                               const std::string& oid, const std::string& value, std::uint8_t tag,
                               std::int32_t pduType, std::int32_t version = SnmpVersion::V1);
    // The text SNMPGet gives for the client's response (empty when nothing came back).
    static std::string getText(TIdSNMP& client);
    // One GetRequest carrying every OID of `oids`, in that order, on a client of the caller's own
    // that nothing else uses meanwhile (work that asks every few seconds keeps its own socket and
    // never waits for the shared client). Only a well-formed Response of the request's version counts
    // as an answer.
    // Sends the client's request record and takes its answer, in the record's version: SNMPv3 under
    // the security kept for the request's host. Returns the text of an SNMPv3 refusal, empty when
    // an answer came or the agent was silent (the response record is empty then).
    static std::string exchange(TIdSNMP& client);
    static GetObjectsResult getObjects(TIdSNMP& client, const std::string& address, const std::string& community,
                                       const std::vector<std::string>& oids, std::int32_t version);

private:
    // Steps 1 to 7: a fresh socket, the current time-out and community, one binding, the exchange.
    // Returns whether an answer arrived.
    // An SNMPv3 refusal's text goes to `refusal`.
    bool request(const std::string& address, const std::string& community, const std::string& oid,
                 const std::string& value, std::uint8_t tag, std::int32_t pduType, std::int32_t version,
                 std::string& refusal);
    GetNextResult getAnswer(const std::string& address, const std::string& oid, const std::string& community,
                            std::int32_t version);

    std::mutex mutex_;
    bool keepSocket_ = false;
};
