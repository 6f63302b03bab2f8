// Parses any datagram as a response: taken exactly when it is a well-formed message of any PDU but a
// v1 trap. A taken record encodes again to a message that parses to the very same record. For an
// inform, its acknowledgement must itself be a well-formed Response of the same bindings.
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static TIdSNMP client;
    static TIdSNMP other;
    TSNMPInfo& msg = client.responseMsg;
    msg.reset();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool taken = msg.parseResponse(bytes);
    const bool wellFormed = snmpMessageWellFormed(bytes);
    if (taken != (wellFormed && snmpPduTag(bytes) != 0xA4))
        std::abort();
    if (msg.oidList.size() != msg.valueList.size() || msg.oidList.size() > size || (!taken && !msg.oidList.empty()))
        std::abort();
    if (taken) {
        const std::string again = msg.encode();
        TSNMPInfo& back = other.responseMsg;
        back.reset();
        if (!back.parseResponse(again) || back.version != msg.version || back.community != msg.community ||
            back.pduType != msg.pduType || back.requestId != msg.requestId || back.errorStatus != msg.errorStatus ||
            back.errorIndex != msg.errorIndex || back.oidList != msg.oidList)
            std::abort();
        for (std::size_t i = 0; i < msg.valueList.size(); ++i)
            if (back.valueList[i].text != msg.valueList[i].text || back.valueList[i].tag != msg.valueList[i].tag)
                std::abort();
    }
    const std::string ack = informAcknowledgement(bytes);
    if (!ack.empty()) {
        if (!snmpNotificationWellFormed(bytes) || !snmpMessageWellFormed(ack) || snmpPduTag(ack) != 0xA2)
            std::abort();
        TSNMPInfo& answer = other.responseMsg;
        answer.reset();
        answer.parseResponse(ack);
        if (answer.oidList != msg.oidList || answer.requestId != msg.requestId || answer.errorStatus != 0 ||
            answer.errorIndex != 0)
            std::abort();
    }
    return 0;
}
