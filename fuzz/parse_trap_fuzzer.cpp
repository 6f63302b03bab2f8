// Parses any datagram as a v1 trap: taken exactly when it is a well-formed v1 Trap-PDU message, and
// then with all its bindings; anything else leaves no binding.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.reset();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool taken = trap.parseTrap(bytes);
    if (taken != (snmpMessageWellFormed(bytes) && snmpPduTag(bytes) == 0xA4))
        std::abort();
    if (trap.oidList.size() != trap.valueList.size() || trap.oidList.size() > size || (!taken && !trap.oidList.empty()))
        std::abort();
    return 0;
}
