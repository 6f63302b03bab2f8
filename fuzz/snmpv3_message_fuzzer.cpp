// Parses any datagram as an SNMPv3 message, as a decrypted scoped PDU, as what the receiving side of
// traps and informs is handed (twice, from two sources, with its Reports' limits and the replay
// memory), and as an answer to a request in flight to an agent whose engine is confirmed. A parsed
// message encodes back to one that parses to the same fields and carries engine IDs of 0 or 5 to 32
// bytes; whatever the receiving side answers is a well-formed message; nothing is taken that does not
// hold a well-formed notification, an authenticated one never twice; no unauthenticated datagram
// moves a confirmed engine.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SnmpV3Exchange.h"
#include "protocol/UsmReceiver.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const std::string senderEngine("\x80\x00\x00\x00\x01\x02\x03\x04\x05", 9);
const std::string stationEngine("\x80\x00\x00\x00\x05\x01\x02\x03\x04\x05\x06\x07\x08", 13);

UsmUser plainUser(const char* name, const std::string& engineId)
{
    UsmUser user;
    makeUsmUser(name, SecurityLevel::noAuthNoPriv, AuthProtocol::none, "", PrivProtocol::none, "", engineId, user);
    return user;
}

UsmReceiver& receiver()
{
    static UsmReceiver* r = [] {
        auto* made = new UsmReceiver(stationEngine, 1);
        UsmUser secure;
        makeUsmUser("secure", SecurityLevel::authPriv, AuthProtocol::sha256, "maplesyrup", PrivProtocol::aes128,
                    "privphrase42", senderEngine, secure);
        UsmUser informs;
        makeUsmUser("informs", SecurityLevel::authNoPriv, AuthProtocol::sha1, "maplesyrup", PrivProtocol::none, "",
                    stationEngine, informs);
        made->setUsers({plainUser("trapper", senderEngine), plainUser("informer", stationEngine), secure, informs});
        return made;
    }();
    return *r;
}

bool engineIdFits(const std::string& id)
{
    return id.empty() || (id.size() >= minEngineIdLength && id.size() <= maxEngineIdLength);
}

bool sameFields(const SnmpV3Message& a, const SnmpV3Message& b)
{
    return a.msgId == b.msgId && a.maxSize == b.maxSize && a.flags == b.flags && a.engineId == b.engineId &&
        a.boots == b.boots && a.time == b.time && a.userName == b.userName && a.authParams == b.authParams &&
        a.privParams == b.privParams && a.encryptedPdu == b.encryptedPdu &&
        a.scoped.contextEngineId == b.scoped.contextEngineId && a.scoped.contextName == b.scoped.contextName &&
        a.scoped.pdu == b.scoped.pdu;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    SnmpV3Message m;
    std::size_t authOffset = 0;
    const bool parsed = parseV3Message(bytes, m, &authOffset);
    if (parsed) {
        if (authOffset + m.authParams.size() > size || !engineIdFits(m.engineId) ||
            !engineIdFits(m.scoped.contextEngineId))
            std::abort();
        SnmpV3Message again;
        if (!parseV3Message(encodeV3Message(m), again) || !sameFields(m, again))
            std::abort();
    }
    ScopedPdu scoped;
    if (parseScopedPdu(bytes, scoped, true) && (scoped.pdu.size() > size || !engineIdFits(scoped.contextEngineId)))
        std::abort();

    // Time moves on a second a datagram, so the Reports' buckets fill again now and then.
    static auto now = std::chrono::steady_clock::now();
    now += std::chrono::seconds(1);
    for (const char* source : {"10.0.0.1", "10.0.0.2"}) {
        const UsmNotification n = receiver().process(bytes, source, now);
        if (n.kind == UsmNotification::Kind::notification &&
            (n.status != UsmStatus::ok || !snmpMessageWellFormed(v2cMessageOfPdu(n.pdu))))
            std::abort();
        SnmpV3Message reply;
        if (!n.reply.empty() && !parseV3Message(n.reply, reply))
            std::abort();
        // The copy from the second source is the same message: an authenticated one is not new.
        if (source[7] == '2' && parsed && (m.flags & MsgFlag::auth) && n.kind == UsmNotification::Kind::notification &&
            !n.repeated)
            std::abort();
    }

    // A request to an agent whose engine authenticated messages confirmed, the datagram made an answer
    // to it: no unauthenticated datagram moves the engine or ends the request before its time-out
    // with a changed engine ID.
    SnmpEngineCache cache;
    cache.discovered("agent", senderEngine, 1, 1);
    cache.authenticatedTime("agent", senderEngine, 1, 1);
    SnmpV3Credentials credentials;
    credentials.user = plainUser("trapper", senderEngine);
    SnmpV3Exchange exchange(cache, "agent", credentials,
                            std::string("\xA0\x0B\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x00", 13));
    std::string out;
    SnmpV3Message sent;
    if (exchange.start(out) != SnmpV3Exchange::Step::send || !parseV3Message(out, sent))
        std::abort();
    std::string answer = bytes;
    if (parsed) {
        SnmpV3Message asAnswer = m;
        asAnswer.msgId = sent.msgId;
        answer = encodeV3Message(asAnswer);
    }
    const SnmpV3Exchange::Step step = exchange.receive(answer, out);
    const std::optional<EngineTiming> kept = cache.find("agent");
    if (!kept || kept->engineId != senderEngine || !kept->authenticated ||
        exchange.result().status == UsmStatus::engineIdChanged)
        std::abort();
    if (step == SnmpV3Exchange::Step::wait && exchange.expire(out) == SnmpV3Exchange::Step::done &&
        exchange.result().status == UsmStatus::engineIdChanged && exchange.result().engineId == senderEngine)
        std::abort();
    // Another message to the request's msgID from someone else is still ignored.
    if (exchange.receive(bytes, out) != SnmpV3Exchange::Step::wait && !exchange.done() &&
        (!parsed || m.msgId != sent.msgId))
        std::abort();
    return 0;
}
