#include "protocol/Ber.h"

#include <charconv>

namespace {

// Reads the length bytes at pos; false when they run past the end (pos is then at the end).
bool decodeLength(const std::string& data, std::size_t& pos, std::uint32_t& n)
{
    n = 0;
    if (pos >= data.size()) {
        pos = data.size();
        return false;
    }
    auto b = static_cast<std::uint8_t>(data[pos++]);
    if (b < 0x80) {
        n = b;
        return true;
    }
    std::size_t count = b - 0x80u;
    for (std::size_t i = 0; i < count; ++i) {
        if (pos >= data.size())
            return false;
        n = (n << 8) | static_cast<std::uint8_t>(data[pos++]);
    }
    return true;
}

void appendDecimal(std::string& out, std::uint32_t v)
{
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

std::string signedText(std::int32_t v)
{
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// Takes the text up to the first "." off `rest`; the whole text when there is no ".".
std::string takeComponent(std::string& rest)
{
    auto dot = rest.find('.');
    std::string part;
    if (dot == std::string::npos) {
        part = std::move(rest);
        rest.clear();
    } else {
        part = rest.substr(0, dot);
        rest.erase(0, dot + 1);
    }
    return part;
}

} // namespace

std::int32_t textToInt32(const std::string& text, std::int32_t fallback)
{
    if (text.empty())
        return fallback;
    const char* first = text.data();
    const char* last = first + text.size();
    if (text[0] == '$') {
        if (text.size() == 1 || text.size() > 9)
            return fallback;
        std::uint32_t v = 0;
        auto res = std::from_chars(first + 1, last, v, 16);
        if (res.ec != std::errc() || res.ptr != last)
            return fallback;
        return static_cast<std::int32_t>(v);
    }
    if (*first == '+')
        ++first;
    if (first == last || (*first == '-' && first != text.data()))
        return fallback;
    std::int32_t v = 0;
    auto res = std::from_chars(first, last, v, 10);
    if (res.ec != std::errc() || res.ptr != last)
        return fallback;
    return v;
}

std::uint32_t textToUInt32(const std::string& text, std::uint32_t fallback)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '-')
        return fallback;
    std::uint32_t v = 0;
    auto res = std::from_chars(first, last, v, 10);
    if (res.ec != std::errc() || res.ptr != last)
        return fallback;
    return v;
}

std::string berEncodeLength(std::uint32_t n)
{
    if (n < 128)
        return std::string(1, static_cast<char>(n));
    std::string bytes;
    for (std::uint32_t rest = n; rest != 0; rest >>= 8)
        bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
    bytes.insert(bytes.begin(), static_cast<char>(0x80 + bytes.size()));
    return bytes;
}

std::uint32_t berDecodeLength(const std::string& data, std::size_t& pos)
{
    std::uint32_t n = 0;
    decodeLength(data, pos, n);
    return n;
}

std::string berEncodeSigned(std::int32_t v)
{
    auto pattern = static_cast<std::uint32_t>(v);
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(pattern & 0xFF));
        pattern >>= 8;
    } while (pattern != 0);
    if (v >= 0 && static_cast<std::uint8_t>(bytes[0]) > 0x7F)
        bytes.insert(bytes.begin(), '\0');
    return bytes;
}

std::string berEncodeUnsigned(std::uint32_t v)
{
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(v & 0xFF));
        v >>= 8;
    } while (v != 0);
    if (static_cast<std::uint8_t>(bytes[0]) > 0x7F)
        bytes.insert(bytes.begin(), '\0');
    return bytes;
}

std::string berEncodeSubId(std::uint32_t v)
{
    char buf[5];
    int i = sizeof buf;
    buf[--i] = static_cast<char>(v & 0x7F);
    for (v >>= 7; v != 0; v >>= 7)
        buf[--i] = static_cast<char>(0x80 | (v & 0x7F));
    return std::string(buf + i, buf + sizeof buf);
}

std::uint32_t berDecodeSubId(const std::string& data, std::size_t& pos)
{
    std::uint32_t v = 0;
    while (pos < data.size()) {
        auto b = static_cast<std::uint8_t>(data[pos++]);
        v = v * 128 + (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return v;
}

std::string berWrap(const std::string& content, std::uint8_t tag)
{
    std::string item;
    item.reserve(content.size() + 6);
    item.push_back(static_cast<char>(tag));
    item += berEncodeLength(static_cast<std::uint32_t>(content.size()));
    item += content;
    return item;
}

std::string oidTextToBytes(const std::string& text)
{
    std::string rest = text;
    auto x = static_cast<std::uint32_t>(textToInt32(takeComponent(rest)));
    auto y = static_cast<std::uint32_t>(textToInt32(takeComponent(rest)));
    std::string bytes = berEncodeSubId(x * 40 + y);
    while (!rest.empty())
        bytes += berEncodeSubId(static_cast<std::uint32_t>(textToInt32(takeComponent(rest))));
    return bytes;
}

std::string oidBytesToText(const std::string& bytes)
{
    std::string text;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        std::uint32_t n = berDecodeSubId(bytes, pos);
        if (start == 0 && pos == 1) {
            appendDecimal(text, n / 40);
            text += '.';
            appendDecimal(text, n % 40);
        } else {
            text += '.';
            appendDecimal(text, n);
        }
    }
    return text;
}

std::string ipTextToBytes(const std::string& text)
{
    std::string rest = text;
    std::string bytes(4, '\0');
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<char>(textToInt32(takeComponent(rest)) & 0xFF);
    bytes[3] = static_cast<char>(textToInt32(rest) & 0xFF);
    return bytes;
}

BerItem berReadItem(const std::string& data, std::size_t& pos)
{
    BerItem item;
    if (pos >= data.size() || data.size() - pos < 2)
        return item;
    item.tag = static_cast<std::uint8_t>(data[pos++]);
    std::uint32_t n = 0;
    if (!decodeLength(data, pos, n) || n > data.size() - pos)
        return item;
    if (item.tag & 0x20) {
        static const char hex[] = "0123456789ABCDEF";
        item.text = {'$', hex[item.tag >> 4], hex[item.tag & 0x0F]};
        return item;
    }
    const std::size_t begin = pos;
    const std::size_t end = pos + n;
    pos = end;
    switch (item.tag) {
    case ValueTag::Integer: {
        std::uint32_t v = (n > 0 && (static_cast<std::uint8_t>(data[begin]) & 0x80)) ? 0xFFFFFFFFu : 0u;
        for (std::size_t i = begin; i < end; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(data[i]);
        item.text = signedText(static_cast<std::int32_t>(v));
        break;
    }
    case ValueTag::OctetString:
    case ValueTag::Opaque:
        item.text.assign(data, begin, n);
        break;
    case ValueTag::ObjectId:
        item.text = oidBytesToText(data.substr(begin, n));
        break;
    case ValueTag::IpAddress:
        for (std::size_t i = begin; i < end; ++i) {
            if (i != begin)
                item.text += '.';
            appendDecimal(item.text, static_cast<std::uint8_t>(data[i]));
        }
        break;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks: {
        std::uint32_t v = 0;
        for (std::size_t i = begin; i < end; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(data[i]);
        appendDecimal(item.text, v);
        break;
    }
    default:
        break;
    }
    return item;
}
