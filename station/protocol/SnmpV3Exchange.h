#pragma once

// One SNMPv3 request as a state machine over datagrams, with no socket of its own: engine discovery
// when the agent's engine is not cached yet, the request under the user's security, one silent
// resynchronisation and retry after notInTimeWindow (or a new engine ID), and the agent's Reports
// turned into outcomes an operator can act on. A driver sends what it returns and hands it every
// datagram from the agent and the end of every time-out.
//
// An agent whose engine authenticated messages confirmed keeps it against unauthenticated Reports:
// the request waits for its answer. When only a Report naming another engine came by the time-out,
// the request ends with engineIdChanged, or, when keys renewed for that engine are given, goes once
// more with them; their authenticated answer moves the agent's entry to the new engine.

#include "protocol/SnmpEngineCache.h"
#include "protocol/Usm.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A device's SNMPv3 parameters as the station keeps them.
struct SnmpV3Credentials {
    UsmUser user;
    std::string contextName;
    std::string contextEngineId; // empty: the agent's own engine ID
    // Keys made for another engine ID the agent named (the operator's passphrases typed again): used
    // when the agent's confirmed engine is theirs, or tried after a Report naming it; `user` stays
    // until they get an authenticated answer.
    std::optional<UsmUser> renewed;
};

struct SnmpV3Result {
    UsmStatus status = UsmStatus::noResponse;
    std::string detail;   // the socket layer's message, or the OID of an unknown Report
    std::string pdu;      // the Response PDU when the status is ok
    std::string engineId; // the agent's engine ID, once known

    bool ok() const { return status == UsmStatus::ok; }
    // The operator's text: the status's own, with the detail where there is one.
    std::string text() const;
};

class SnmpV3Exchange {
public:
    // `peer` keys the agent in `cache` ("address:port"). `pdu` is the request PDU (GetRequest,
    // GetNextRequest, GetBulkRequest or SetRequest); an empty one only discovers the engine.
    SnmpV3Exchange(SnmpEngineCache& cache, std::string peer, SnmpV3Credentials credentials, std::string pdu);

    enum class Step { wait, send, done };
    // The first datagram in `out` (send), or done when the exchange ended before sending anything.
    Step start(std::string& out);
    // A datagram from the agent: anything that does not answer the datagram last sent is ignored (wait).
    Step receive(std::string_view datagram, std::string& out);
    // The wait for an answer to the datagram last sent has run out.
    Step expire(std::string& out);

    bool done() const { return phase_ == Phase::done; }
    const SnmpV3Result& result() const { return result_; }

private:
    enum class Phase { idle, discovering, requesting, diagnosing, done };

    Step finish(UsmStatus status, std::string detail = {});
    // Sends the request when the engine is known and keys are for it.
    Step request(std::string& out);
    // Sends the request as `user` (the kept one, or the renewed one) to the engine `engineId`.
    Step send(const UsmUser& user, const std::string& engineId, std::int32_t boots, std::int32_t time,
              std::string& out);
    const UsmUser& activeUser() const { return renewedActive_ ? *credentials_.renewed : credentials_.user; }
    // Sends the request once more after a resynchronisation; a second time ends with `failure`.
    Step retry(UsmStatus failure, std::string& out);
    Step onReport(const SnmpV3Message& m, const std::string& reportOid, bool authenticated, bool fromProbe,
                  std::string& out);
    // A GetRequest without bindings: the discovery probe's and the time probe's PDU.
    static std::string emptyGet();

    SnmpEngineCache& cache_;
    std::string peer_;
    SnmpV3Credentials credentials_;
    std::string pdu_;
    std::int32_t requestId_ = 0;
    Phase phase_ = Phase::idle;
    bool retried_ = false;
    bool renewedActive_ = false; // the request went out with the renewed keys
    bool claimSeen_ = false;     // an unauthenticated Report named another engine than the confirmed one
    std::int32_t discoveryMsgId_ = -1;
    std::int32_t requestMsgId_ = -1;
    std::int32_t probeMsgId_ = -1;
    SnmpV3Result result_;
};
