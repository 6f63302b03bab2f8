// Parses any datagram as a response, then encodes the record again; checks it strictly and, for an
// inform, builds its acknowledgement, which must itself be a well-formed Response.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    msg.reset();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    msg.parseResponse(bytes);
    if (msg.oidList.size() != msg.valueList.size() || msg.oidList.size() > size)
        std::abort();
    msg.encode();
    const bool wellFormed = snmpMessageWellFormed(bytes);
    const std::string ack = informAcknowledgement(bytes);
    if (!ack.empty()) {
        if (!wellFormed || !snmpMessageWellFormed(ack) || snmpPduTag(ack) != 0xA2)
            std::abort();
        static TIdSNMP other;
        other.responseMsg.reset();
        other.responseMsg.parseResponse(ack);
        if (other.responseMsg.oidList != msg.oidList || other.responseMsg.requestId != msg.requestId ||
            other.responseMsg.errorStatus != 0 || other.responseMsg.errorIndex != 0)
            std::abort();
    }
    return 0;
}
