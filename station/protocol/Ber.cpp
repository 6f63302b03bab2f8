#include "protocol/Ber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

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

// Sub-identifier bytes of v, most significant first, written backwards ending at `end`.
char* subIdBytesBefore(char* end, std::uint32_t v)
{
    *--end = static_cast<char>(v & 0x7F);
    for (v >>= 7; v != 0; v >>= 7)
        *--end = static_cast<char>(0x80 | (v & 0x7F));
    return end;
}

// The low 32 bits of an integer's content bytes, sign-extended from the first byte when asked.
std::uint32_t contentBits(const char* p, std::size_t n, bool signExtend)
{
    std::uint32_t v = (signExtend && n > 0 && (static_cast<std::uint8_t>(p[0]) & 0x80)) ? 0xFFFFFFFFu : 0u;
    for (std::size_t i = 0; i < n; ++i)
        v = (v << 8) | static_cast<std::uint8_t>(p[i]);
    return v;
}

void appendDecimal(std::string& out, std::uint32_t v)
{
    char buf[12];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Takes the text up to the first "." off `rest`; the whole text when there is no ".".
std::string_view takeComponent(std::string_view& rest)
{
    auto dot = rest.find('.');
    std::string_view part = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return part;
}

char* writeDecimal(char* p, std::uint32_t v)
{
    if (v < 10) {
        *p++ = static_cast<char>('0' + v);
        return p;
    }
    if (v < 100) {
        *p++ = static_cast<char>('0' + v / 10);
        *p++ = static_cast<char>('0' + v % 10);
        return p;
    }
    return std::to_chars(p, p + 10, v).ptr;
}

struct SmallSubId {
    char text[4];
    std::uint8_t length;
};

constexpr auto makeSmallSubIds()
{
    std::array<SmallSubId, 128> table {};
    for (unsigned v = 0; v < 128; ++v) {
        SmallSubId& e = table[v];
        e.text[0] = '.';
        if (v < 10) {
            e.text[1] = static_cast<char>('0' + v);
            e.length = 2;
        } else if (v < 100) {
            e.text[1] = static_cast<char>('0' + v / 10);
            e.text[2] = static_cast<char>('0' + v % 10);
            e.length = 3;
        } else {
            e.text[1] = '1';
            e.text[2] = static_cast<char>('0' + v / 10 % 10);
            e.text[3] = static_cast<char>('0' + v % 10);
            e.length = 4;
        }
    }
    return table;
}

constexpr std::array<SmallSubId, 128> smallSubIds = makeSmallSubIds();

// Dotted text of OID content bytes, appended to `text`. A sub-identifier of k bytes gives at most 4k
// characters: "." and at most 3k digits (10 at most), or "x.yy" for a first one of one byte. The text is
// written in place into room for that bound (plus the 10 characters a number may be given to be
// written into), then cut to what was written.
void appendOidText(std::string& text, const char* bytes, std::size_t size)
{
    const std::size_t old = text.size();
    text.resize(old + 4 * size + 10);
    char* const begin = text.data() + old;
    char* p = begin;
    std::size_t pos = 0;
    while (pos < size) {
        // Most sub-identifiers after the first are single bytes below 128: ".n" from a table.
        if (pos > 0 && !(static_cast<std::uint8_t>(bytes[pos]) & 0x80)) {
            const auto& entry = smallSubIds[static_cast<std::uint8_t>(bytes[pos++])];
            std::memcpy(p, entry.text, 4);
            p += entry.length;
            continue;
        }
        const std::size_t start = pos;
        std::uint32_t n = 0;
        while (pos < size) {
            auto b = static_cast<std::uint8_t>(bytes[pos++]);
            n = n * 128 + (b & 0x7F);
            if (!(b & 0x80))
                break;
        }
        if (start == 0 && pos == 1) {
            p = writeDecimal(p, n / 40);
            *p++ = '.';
            p = writeDecimal(p, n % 40);
        } else {
            *p++ = '.';
            p = writeDecimal(p, n);
        }
    }
    text.resize(old + static_cast<std::size_t>(p - begin));
}

// Reads an item's tag and length at pos. False when the item renders as an empty text without its
// content being consumed: fewer than two bytes left (pos unchanged, tag 0x05), or length bytes or
// content running past the end.
bool readHeader(const std::string& data, std::size_t& pos, std::uint8_t& tag, std::uint32_t& n)
{
    tag = ValueTag::Null;
    if (pos >= data.size() || data.size() - pos < 2)
        return false;
    tag = static_cast<std::uint8_t>(data[pos++]);
    return decodeLength(data, pos, n) && n <= data.size() - pos;
}

} // namespace

std::int32_t textToInt32(std::string_view text, std::int32_t fallback)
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

namespace {

template <typename Unsigned>
Unsigned textToUnsigned(std::string_view text, Unsigned fallback)
{
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    if (first == last || *first == '-')
        return fallback;
    Unsigned v = 0;
    auto res = std::from_chars(first, last, v, 10);
    if (res.ec != std::errc() || res.ptr != last)
        return fallback;
    return v;
}

} // namespace

std::uint32_t textToUInt32(std::string_view text, std::uint32_t fallback)
{
    return textToUnsigned<std::uint32_t>(text, fallback);
}

std::uint64_t textToUInt64(std::string_view text, std::uint64_t fallback)
{
    return textToUnsigned<std::uint64_t>(text, fallback);
}

std::string_view exceptionName(std::uint8_t tag)
{
    switch (tag) {
    case ValueTag::NoSuchObject:
        return "noSuchObject";
    case ValueTag::NoSuchInstance:
        return "noSuchInstance";
    case ValueTag::EndOfMibView:
        return "endOfMibView";
    default:
        return {};
    }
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

std::string berEncodeUnsigned64(std::uint64_t v)
{
    char buf[9];
    char* p = buf + sizeof buf;
    do {
        *--p = static_cast<char>(v & 0xFF);
        v >>= 8;
    } while (v != 0);
    if (static_cast<std::uint8_t>(*p) > 0x7F)
        *--p = '\0';
    return std::string(p, buf + sizeof buf);
}

std::string berEncodeSubId(std::uint32_t v)
{
    char buf[5];
    return std::string(subIdBytesBefore(buf + sizeof buf, v), buf + sizeof buf);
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

std::size_t berHeaderSize(std::size_t n)
{
    std::size_t size = 2;
    if (n >= 128)
        for (; n != 0; n >>= 8)
            ++size;
    return size;
}

void berAppendHeader(std::string& out, std::uint8_t tag, std::size_t n)
{
    out.push_back(static_cast<char>(tag));
    if (n < 128) {
        out.push_back(static_cast<char>(n));
        return;
    }
    int count = 0;
    for (std::size_t rest = n; rest != 0; rest >>= 8)
        ++count;
    out.push_back(static_cast<char>(0x80 + count));
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
}

std::string berWrap(const std::string& content, std::uint8_t tag)
{
    std::string item;
    item.reserve(content.size() + berHeaderSize(content.size()));
    berAppendHeader(item, tag, content.size());
    item += content;
    return item;
}

namespace {

// The usual OID text: at most 128 characters of digits and dots, no component above 9 digits. Encodes
// it in one pass and returns true; anything else is left to the general reader.
bool appendPlainOidBytes(std::string& bytes, std::string_view text)
{
    if (text.size() > 128)
        return false;
    std::size_t digits = 0;
    for (char c : text) {
        if (c == '.')
            digits = 0;
        else if (c < '0' || c > '9' || ++digits > 9)
            return false;
    }
    // At most 65 components of at most 5 bytes each.
    char out[5 * 66];
    char* p = out;
    std::uint32_t first = 0;
    std::uint32_t v = 0;
    int component = 0;
    auto emit = [&](std::uint32_t n) {
        char tmp[5];
        const char* b = subIdBytesBefore(tmp + sizeof tmp, n);
        p = std::copy(b, static_cast<const char*>(tmp + sizeof tmp), p);
    };
    auto end = [&] {
        if (component == 0)
            first = v;
        else if (component == 1)
            emit(first * 40 + v);
        else
            emit(v);
        ++component;
        v = 0;
    };
    for (char c : text) {
        if (c == '.')
            end();
        else
            v = v * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // A final "." after the second component adds nothing; a lone first component pairs with 0.
    if (component < 2 || text.back() != '.')
        end();
    if (component == 1)
        end();
    bytes.append(out, p);
    return true;
}

} // namespace

void oidTextAppendBytes(std::string& bytes, std::string_view text)
{
    if (appendPlainOidBytes(bytes, text))
        return;
    // Components of plain digits (the usual case) are read here; anything else by textToInt32.
    auto number = [](std::string_view part) -> std::uint32_t {
        if (!part.empty() && part.size() <= 9) {
            std::uint32_t v = 0;
            for (char c : part) {
                if (c < '0' || c > '9')
                    return static_cast<std::uint32_t>(textToInt32(part));
                v = v * 10 + static_cast<std::uint32_t>(c - '0');
            }
            return v;
        }
        return static_cast<std::uint32_t>(textToInt32(part));
    };
    std::string_view rest = text;
    const std::uint32_t x = number(takeComponent(rest));
    const std::uint32_t y = number(takeComponent(rest));
    if (bytes.empty())
        bytes.reserve(rest.size() + 5);
    char buf[5];
    auto put = [&](std::uint32_t v) { bytes.append(subIdBytesBefore(buf + sizeof buf, v), buf + sizeof buf); };
    put(x * 40 + y);
    while (!rest.empty())
        put(number(takeComponent(rest)));
}

std::string oidTextToBytes(std::string_view text)
{
    std::string bytes;
    oidTextAppendBytes(bytes, text);
    return bytes;
}

std::string oidBytesToText(std::string_view bytes)
{
    std::string text;
    appendOidText(text, bytes.data(), bytes.size());
    return text;
}

std::string ipTextToBytes(std::string_view text)
{
    std::string_view rest = text;
    std::string bytes(4, '\0');
    for (int i = 0; i < 3; ++i)
        bytes[i] = static_cast<char>(textToInt32(takeComponent(rest)) & 0xFF);
    bytes[3] = static_cast<char>(textToInt32(rest) & 0xFF);
    return bytes;
}

BerItem berReadItem(const std::string& data, std::size_t& pos)
{
    BerItem item;
    berReadItem(data, pos, item);
    return item;
}

void berSkipItem(const std::string& data, std::size_t& pos)
{
    std::uint8_t tag;
    std::uint32_t n = 0;
    if (readHeader(data, pos, tag, n) && !(tag & 0x20))
        pos += n;
}

void berReadItem(const std::string& data, std::size_t& pos, BerItem& item)
{
    item.tag = berReadItem(data, pos, item.text);
}

std::uint8_t berReadItem(const std::string& data, std::size_t& pos, std::string& text)
{
    text.clear();
    std::uint8_t tag;
    std::uint32_t n = 0;
    if (!readHeader(data, pos, tag, n))
        return tag;
    if (tag & 0x20) {
        static const char hex[] = "0123456789ABCDEF";
        text.resize(3);
        text[0] = '$';
        text[1] = hex[tag >> 4];
        text[2] = hex[tag & 0x0F];
        return tag;
    }
    const std::size_t begin = pos;
    const std::size_t end = pos + n;
    pos = end;
    switch (tag) {
    case ValueTag::Integer: {
        char buf[12];
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int32_t>(contentBits(data.data() + begin, n, true)));
        text.assign(buf, res.ptr);
        break;
    }
    case ValueTag::OctetString:
    case ValueTag::Opaque:
        text.assign(data.data() + begin, n);
        break;
    case ValueTag::ObjectId:
        appendOidText(text, data.data() + begin, n);
        break;
    case ValueTag::IpAddress:
        for (std::size_t i = begin; i < end; ++i) {
            if (i != begin)
                text += '.';
            appendDecimal(text, static_cast<std::uint8_t>(data[i]));
        }
        break;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        appendDecimal(text, contentBits(data.data() + begin, n, false));
        break;
    case ValueTag::Counter64:
        // At most 64 value bits: eight bytes, or nine led by the 00 that keeps the value positive.
        if (n <= 8 || (n == 9 && data[begin] == 0)) {
            std::uint64_t v = 0;
            for (std::size_t i = begin; i < end; ++i)
                v = (v << 8) | static_cast<std::uint8_t>(data[i]);
            char buf[20];
            auto res = std::to_chars(buf, buf + sizeof buf, v);
            text.assign(buf, res.ptr);
        }
        break;
    default:
        break;
    }
    return tag;
}

namespace {

// The content of a well-formed item of the given tag with 1 to 4 content bytes and a short-form
// length, or nullptr (pos unchanged) for anything else.
const char* shortItem(const std::string& data, std::size_t pos, std::uint8_t tag, std::uint32_t& n)
{
    if (data.size() < 3 || pos > data.size() - 3)
        return nullptr;
    n = static_cast<std::uint8_t>(data[pos + 1]);
    if (static_cast<std::uint8_t>(data[pos]) != tag || n == 0 || n > 4 || n > data.size() - pos - 2)
        return nullptr;
    return data.data() + pos + 2;
}

} // namespace

std::int32_t berReadInt32(const std::string& data, std::size_t& pos, std::string& scratch, std::int32_t fallback)
{
    std::uint32_t n = 0;
    if (const char* p = shortItem(data, pos, ValueTag::Integer, n)) {
        pos += 2 + n;
        return static_cast<std::int32_t>(contentBits(p, n, true));
    }
    berReadItem(data, pos, scratch);
    return textToInt32(scratch, fallback);
}

std::uint32_t berReadUInt32(const std::string& data, std::size_t& pos, std::string& scratch)
{
    std::uint32_t n = 0;
    if (pos < data.size()) {
        const auto tag = static_cast<std::uint8_t>(data[pos]);
        if (tag == ValueTag::Counter || tag == ValueTag::Gauge || tag == ValueTag::TimeTicks) {
            if (const char* p = shortItem(data, pos, tag, n)) {
                pos += 2 + n;
                return contentBits(p, n, false);
            }
        }
    }
    berReadItem(data, pos, scratch);
    return textToUInt32(scratch);
}
