// Parses any datagram as a notification (v1 trap, SNMPv2-Trap or InformRequest) and maps it to the
// v1 trap fields: taken exactly when it is a well-formed v1 trap or a well-formed v2 notification led
// by sysUpTime.0 and snmpTrapOID.0, and the bindings it keeps are then its own, in order; anything
// else leaves no binding.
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
    if (trap.oidList.size() != trap.valueList.size() || trap.oidList.size() > size || (!taken && !trap.oidList.empty()))
        std::abort();
    const std::uint8_t tag = snmpPduTag(bytes);
    const bool v1 = tag == 0xA4 && snmpMessageWellFormed(bytes);
    if (taken != (v1 || snmpNotificationWellFormed(bytes)))
        std::abort();
    if (!taken || v1)
        return 0;
    // The kept bindings are those the mapping names, out of all the message carries.
    TSNMPInfo& all = whole.responseMsg;
    all.reset();
    if (!all.parseResponse(bytes))
        std::abort();
    const V1TrapParameters mapped = mapV2NotificationToV1(all.oidList, all.valueList, "192.0.2.1");
    if (!mapped.hasTrapOid || mapped.bindings.size() != trap.oidList.size() || trap.host != mapped.agentAddress)
        std::abort();
    for (std::size_t i = 0; i < mapped.bindings.size(); ++i) {
        if (mapped.bindings[i] >= all.oidList.size() || (i > 0 && mapped.bindings[i] <= mapped.bindings[i - 1]) ||
            all.oidList[mapped.bindings[i]] != trap.oidList[i] ||
            all.valueList[mapped.bindings[i]].text != trap.valueList[i].text)
            std::abort();
    }
    return 0;
}
