// Parses any datagram as a notification (v1 trap, SNMPv2-Trap or InformRequest) and maps it to the
// v1 trap fields: taken exactly when it is a well-formed v1 trap or a well-formed v2 notification led
// by sysUpTime.0 and snmpTrapOID.0, and the bindings it keeps are then its own, in order; anything
// else leaves no binding.
#include "protocol/BerReader.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TrapMapping.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    static TIdSNMP whole;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSNMPInfo& trap = client.trapMsg;
    trap.reset();
    trap.host = "192.0.2.1";
    const bool taken = trap.parseNotification(bytes);
    if (trap.oidList.size() != trap.valueList.size() || trap.oidList.size() > size || (!taken && !trap.oidList.empty()))
        std::abort();
    const std::uint8_t tag = snmpPduTag(bytes);
    const bool v1 = tag == 0xA4 && snmpMessageWellFormed(bytes);
    if (taken != (v1 || snmpNotificationWellFormed(bytes)))
        std::abort();
    if (!taken || v1)
        return 0;
    // The kept bindings are those the mapping leaves, out of all the message carries.
    TSNMPInfo& all = whole.responseMsg;
    all.reset();
    if (!all.parseResponse(bytes))
        std::abort();
    BerReader reader {bytes};
    std::string_view content;
    std::uint8_t itemTag = 0;
    reader.take(0x30, content);
    reader = BerReader {content};
    reader.next(itemTag, content); // version
    reader.next(itemTag, content); // community
    reader.next(itemTag, content); // PDU
    reader = BerReader {content};
    for (int i = 0; i < 3; ++i)
        reader.next(itemTag, content);
    reader.take(0x30, content);
    BerReader list {content};
    V1TrapMapping mapping;
    std::vector<std::size_t> kept;
    for (std::size_t i = 0; !list.atEnd(); ++i) {
        std::string_view binding, oid, value;
        if (!list.take(0x30, binding))
            std::abort();
        BerReader parts {binding};
        if (!parts.take(0x06, oid) || !parts.next(itemTag, value))
            std::abort();
        if (!mapping.take(oid, itemTag, value))
            kept.push_back(i);
    }
    V1TrapParameters mapped;
    mapping.fields("192.0.2.1", mapped);
    if (!mapped.hasTrapOid || kept.size() != trap.oidList.size() || trap.host != mapped.agentAddress ||
        trap.enterprise != mapped.enterprise || trap.genericTrap != mapped.genericTrap ||
        trap.specificTrap != mapped.specificTrap || trap.timeStamp != mapped.timeStamp)
        std::abort();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i] >= all.oidList.size() || all.oidList[kept[i]] != trap.oidList[i] ||
            all.valueList[kept[i]].text != trap.valueList[i].text || all.valueList[kept[i]].tag != trap.valueList[i].tag)
            std::abort();
    }
    return 0;
}
