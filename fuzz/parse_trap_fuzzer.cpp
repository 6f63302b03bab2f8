// Parses any datagram as a trap.
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.reset();
    if (!trap.parseTrap(std::string(reinterpret_cast<const char*>(data), size)))
        std::abort();
    if (trap.oidList.size() != trap.valueList.size() || trap.oidList.size() > size)
        std::abort();
    return 0;
}
