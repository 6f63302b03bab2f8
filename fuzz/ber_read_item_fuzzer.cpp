// Reads items one after another from any bytes: the position only moves forward, never past the end.
#include "protocol/Ber.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t before = pos;
        berReadItem(bytes, pos);
        if (pos < before || pos > bytes.size())
            std::abort();
        if (pos == before)
            break;
    }
    oidBytesToText(bytes);
    std::size_t lengthPos = 0;
    berDecodeLength(bytes, lengthPos);
    std::size_t subIdPos = 0;
    berDecodeSubId(bytes, subIdPos);
    if (lengthPos > bytes.size() || subIdPos > bytes.size())
        std::abort();
    return 0;
}
