// Parses any datagram as an SNMPv3 message, as a decrypted scoped PDU, as what the receiving side of
// traps and informs is handed, and as an answer to a request in flight. A parsed message encodes
// back to one that parses to the same fields; whatever the receiving side answers is a well-formed
// message; nothing is taken that does not hold a well-formed notification.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SnmpV3Exchange.h"
#include "protocol/UsmReceiver.h"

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
        made->setUsers({plainUser("trapper", senderEngine), plainUser("informer", stationEngine), secure});
        return made;
    }();
    return *r;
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
    if (parseV3Message(bytes, m, &authOffset)) {
        if (authOffset + m.authParams.size() > size)
            std::abort();
        SnmpV3Message again;
        if (!parseV3Message(encodeV3Message(m), again) || !sameFields(m, again))
            std::abort();
    }
    ScopedPdu scoped;
    if (parseScopedPdu(bytes, scoped, true) && scoped.pdu.size() > size)
        std::abort();

    const UsmNotification n = receiver().process(bytes);
    if (n.kind == UsmNotification::Kind::notification &&
        (n.status != UsmStatus::ok || !snmpMessageWellFormed(v2cMessageOfPdu(n.pdu))))
        std::abort();
    SnmpV3Message reply;
    if (!n.reply.empty() && !parseV3Message(n.reply, reply))
        std::abort();

    // A request whose agent is known takes nothing but an answer to its own msgID.
    SnmpEngineCache cache;
    cache.discovered("agent", senderEngine, 1, 1);
    SnmpV3Credentials credentials;
    credentials.user = plainUser("trapper", senderEngine);
    SnmpV3Exchange exchange(cache, "agent", credentials,
                            std::string("\xA0\x0B\x02\x01\x01\x02\x01\x00\x02\x01\x00\x30\x00", 13));
    std::string out;
    SnmpV3Message sent;
    if (exchange.start(out) != SnmpV3Exchange::Step::send || !parseV3Message(out, sent))
        std::abort();
    if (exchange.receive(bytes, out) != SnmpV3Exchange::Step::wait &&
        (!parseV3Message(bytes, m) || m.msgId != sent.msgId))
        std::abort();
    return 0;
}
