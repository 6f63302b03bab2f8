// Parses any datagram as a response, then encodes the record again.
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    msg.reset();
    msg.parseResponse(std::string(reinterpret_cast<const char*>(data), size));
    if (msg.oidList.size() != msg.valueList.size() || msg.oidList.size() > size)
        std::abort();
    msg.encode();
    return 0;
}
