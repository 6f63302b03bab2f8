// Parses any datagram as a notification (v1 trap, SNMPv2-Trap or InformRequest) and maps it to the
// v1 trap fields; a v2 notification is taken only when it is well formed, and the bindings it keeps
// are its own, in order.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TrapMapping.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    static TIdSNMP whole;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSNMPInfo& trap = client.trapMsg;
    trap.reset();
    trap.host = "192.0.2.1";
    const bool taken = trap.parseNotification(bytes);
    if (trap.oidList.size() != trap.valueList.size() || trap.oidList.size() > size)
        std::abort();
    const std::uint8_t tag = snmpPduTag(bytes);
    if (tag != 0xA6 && tag != 0xA7) {
        if (!taken)
            std::abort();
        return 0;
    }
    if (!snmpMessageWellFormed(bytes)) {
        if (taken || !trap.oidList.empty())
            std::abort();
        return 0;
    }
    // The kept bindings are those the mapping names, out of all the message carries.
    TSNMPInfo& all = whole.responseMsg;
    all.reset();
    all.parseResponse(bytes);
    const V1TrapParameters v1 = mapV2NotificationToV1(all.oidList, all.valueList, "192.0.2.1");
    if (v1.hasTrapOid != taken || v1.bindings.size() != trap.oidList.size() || trap.host != v1.agentAddress)
        std::abort();
    for (std::size_t i = 0; i < v1.bindings.size(); ++i) {
        if (v1.bindings[i] >= all.oidList.size() || (i > 0 && v1.bindings[i] <= v1.bindings[i - 1]) ||
            all.oidList[v1.bindings[i]] != trap.oidList[i] || all.valueList[v1.bindings[i]].text != trap.valueList[i].text)
            std::abort();
    }
    return 0;
}
