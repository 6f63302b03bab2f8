// Reads items one after another from any bytes: the position only moves forward, never past the end.
// A valid value item's text encodes back to a content the reader reads as the same text, and a valid
// OBJECT IDENTIFIER's text encodes back to its very bytes (X.690 for every first arc).
#include "protocol/Ber.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void checkRoundTrip(const std::string& data, std::size_t start, std::size_t end, const BerItem& item)
{
    if (!item.valid || (item.tag & 0x20))
        return;
    std::size_t pos = start + 1;
    berDecodeLength(data, pos);
    const std::string content = data.substr(pos, end - pos);
    std::string again;
    switch (item.tag) {
    case ValueTag::ObjectId:
        if (oidTextToBytes(item.text) != content)
            std::abort();
        return;
    case ValueTag::Integer:
        again = berEncodeSigned(textToInt32(item.text));
        break;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        again = berEncodeUnsigned(textToUInt32(item.text));
        break;
    case ValueTag::Counter64:
        again = berEncodeUnsigned64(textToUInt64(item.text));
        break;
    case ValueTag::Opaque:
        if (!hexTextToBytes(item.text, again) || again != content)
            std::abort();
        return;
    default:
        return;
    }
    const std::string wrapped = berWrap(again, item.tag);
    std::size_t p = 0;
    const BerItem back = berReadItem(wrapped, p);
    if (!back.valid || back.text != item.text || p != wrapped.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t before = pos;
        const BerItem item = berReadItem(bytes, pos);
        if (pos < before || pos > bytes.size())
            std::abort();
        if (pos == before)
            break;
        checkRoundTrip(bytes, before, pos, item);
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
