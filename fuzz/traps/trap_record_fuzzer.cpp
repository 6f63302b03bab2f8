// What the station reads back from its own files and keeps of each trap, as a damaged or foreign
// file or a hostile sender may give it: the records of one journal row (every record the check
// accepts is read whole and shown column by column, and reading it must stay within it), the trap
// senders' file (what it reads writes back as it was), and an SNMPv3 datagram on the trap port read
// twice (what is listed is an SNMPv2c notification, an authenticated one never listed twice, and a
// Report goes back only to a datagram that asked for one).
#include "protocol/SnmpMessageCheck.h"
#include "protocol/SnmpV3Message.h"
#include "protocol/UsmReceiver.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"
#include "traps/TrapSenders.h"
#include "traps/TrapV3Reader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace {

const std::string senderEngine("\x80\x00\x00\x00\x01\x02\x03\x04\x05", 9);
const std::string stationEngine("\x80\x00\x00\x00\x05\x01\x02\x03\x04\x05\x06\x07\x08", 13);

UsmReceiver& engine()
{
    static UsmReceiver* made = [] {
        auto* r = new UsmReceiver(stationEngine, 7);
        UsmUser trapper;
        makeUsmUser("trapper", SecurityLevel::authNoPriv, AuthProtocol::md5, "maplesyrup", PrivProtocol::none, "",
                    senderEngine, trapper);
        UsmUser informer;
        makeUsmUser("informer", SecurityLevel::noAuthNoPriv, AuthProtocol::none, "", PrivProtocol::none, "",
                    stationEngine, informer);
        r->setUsers({trapper, informer});
        return r;
    }();
    return *made;
}

void readRecords(std::string_view rest)
{
    while (!rest.empty()) {
        const std::size_t n = trapRecord::check(rest);
        if (n == 0)
            break;
        // A copy of exactly the record, so any read past it is caught.
        auto record = std::make_unique<char[]>(n);
        std::memcpy(record.get(), rest.data(), n);
        if (trapRecord::size(record.get()) != n)
            __builtin_trap();
        const TrapObject trap = trapRecord::read(record.get());
        if (trap.mibOID.size() != trap.mibValue.size())
            __builtin_trap();
        for (int column = 0; column < 4; ++column)
            (void)trapRecord::cellText(record.get(), column);
        rest.remove_prefix(n);
    }
}

void readSenders(const QByteArray& content)
{
    constexpr qint64 now = 1700000000;
    std::vector<SenderTiming> senders;
    try {
        senders = TrapSenders::decode(content, now);
    } catch (const std::exception&) {
        return;
    }
    const std::vector<SenderTiming> again = TrapSenders::decode(TrapSenders::encode(senders, now), now);
    if (again.size() != senders.size())
        __builtin_trap();
    for (std::size_t i = 0; i < senders.size(); ++i)
        if (again[i].engineId != senders[i].engineId || again[i].boots != senders[i].boots ||
            again[i].time != senders[i].time || again[i].latestReceivedTime != senders[i].latestReceivedTime ||
            senders[i].engineId.size() < minEngineIdLength || senders[i].engineId.size() > maxEngineIdLength)
            __builtin_trap();
}

void readDatagram(std::string_view datagram)
{
    if (!isV3Datagram(datagram))
        return;
    SnmpV3Message m;
    const bool parsed = parseV3Message(datagram, m);
    for (int copy = 0; copy < 2; ++copy) {
        const TrapV3Reading r = readV3Datagram(engine(), datagram, "10.0.0.1");
        if (r.outcome == TrapV3Reading::Outcome::notification &&
            (!parsed || !snmpNotificationWellFormed(r.message) || (copy == 1 && (m.flags & MsgFlag::auth) &&
                                                                   m.engineId == senderEngine)))
            __builtin_trap();
        if (!r.report.empty() && !(parsed && (m.flags & MsgFlag::reportable)))
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readRecords(bytes);
    readSenders(QByteArray(bytes.data(), qsizetype(bytes.size())));
    readDatagram(bytes);
    return 0;
}
