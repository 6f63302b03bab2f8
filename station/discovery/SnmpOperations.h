#pragma once

// The station's get, get-next and set of one MIB object of one device, over one shared SNMP client.
// Each operation runs whole and alone on the client and never fails towards its caller: every
// outcome becomes a value or a result text.

#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <mutex>
#include <string>

struct GetNextResult {
    std::string nextOID;
    std::string value;
};

class SnmpOperations {
public:
    SnmpOperations();

    // The agent's value text; "No reply!" without an answer, "exception" on a socket error.
    std::string SNMPGet(const std::string& address, const std::string& oid, const std::string& community);
    // The next OID and its value; empty nextOID with "no answer" or the socket error's message.
    GetNextResult SNMPGetNext(const std::string& address, const std::string& oid, const std::string& community);
    // "successful", "unsuccessful", "no reply" or "exception". `type` is the value tag to encode under.
    std::string SNMPSet(const std::string& address, const std::string& community, const std::string& oid,
                        const std::string& value, std::uint8_t type);

    TIdSNMP SNMPClient;

    // Step 1 to 6 of every operation, on any client: the socket, the current time-out and
    // community, one binding. The probe engine prepares its own clients' gets with it.
    static void prepareRequest(TIdSNMP& client, const std::string& address, const std::string& community,
                               const std::string& oid, const std::string& value, std::uint8_t tag,
                               std::int32_t pduType);
    // The text SNMPGet gives for the client's response (empty when nothing came back).
    static std::string getText(TIdSNMP& client);

private:
    // Steps 1 to 7: a fresh socket, the current time-out and community, one binding, the exchange.
    // Returns whether a response with at least one binding arrived.
    bool request(const std::string& address, const std::string& community, const std::string& oid,
                 const std::string& value, std::uint8_t tag, std::int32_t pduType);

    std::mutex mutex_;
};
