// Examines any datagram as the answer to an echo; the first two bytes choose the expected sequence.
#include "protocol/IcmpEcho.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto expected = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
    const std::string datagram(reinterpret_cast<const char*>(data) + 2, size - 2);
    TReplyStatus status;
    status.outcome = TReplyStatusTypes::failed;
    try {
        if (examineEchoDatagram(datagram, expected, status) && status.outcome == TReplyStatusTypes::failed)
            std::abort();
    } catch (const IcmpError&) {
    }
    return 0;
}
