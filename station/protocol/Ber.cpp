#include "protocol/Ber.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

// Reads the length bytes at pos: the short form, or the long form with one to four length bytes.
// False (pos then at the end) when they run past the end or are no such length: the indefinite form
// (80) or more than four length bytes, which would otherwise wrap.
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
    const std::size_t count = b - 0x80u;
    if (count == 0 || count > 4 || data.size() - pos < count) {
        pos = data.size();
        return false;
    }
    for (std::size_t i = 0; i < count; ++i)
        n = (n << 8) | static_cast<std::uint8_t>(data[pos++]);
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
// characters: "." and at most 3k digits (10 at most), or "x." and at most 10 digits for the first one.
// The text is written in place into room for that bound (plus the 10 characters a number may be given
// to be written into), then cut to what was written. Returns whether the bytes are valid as
// berOidContentValid judges them, checked on the way.
bool appendOidText(std::string& text, const char* bytes, std::size_t size)
{
    const std::size_t old = text.size();
    text.resize(old + 4 * size + 10);
    char* const begin = text.data() + old;
    char* p = begin;
    std::size_t pos = 0;
    std::size_t subIds = 0;
    bool valid = size > 0;
    while (pos < size) {
        ++subIds;
        // Most sub-identifiers after the first are single bytes below 128: ".n" from a table.
        if (pos > 0 && !(static_cast<std::uint8_t>(bytes[pos]) & 0x80)) {
            const auto& entry = smallSubIds[static_cast<std::uint8_t>(bytes[pos++])];
            std::memcpy(p, entry.text, 4);
            p += entry.length;
            continue;
        }
        const std::size_t start = pos;
        std::uint32_t n = 0;
        bool ended = false;
        while (pos < size) {
            auto b = static_cast<std::uint8_t>(bytes[pos++]);
            n = n * 128 + (b & 0x7F);
            if (!(b & 0x80)) {
                ended = true;
                break;
            }
        }
        // Whole, not led by 80 (X.690 8.19.2), within 32 bits: at most five bytes, the first of
        // five at most 8F.
        const auto lead = static_cast<std::uint8_t>(bytes[start]);
        const std::size_t length = pos - start;
        if (!ended || lead == 0x80 || length > 5 || (length == 5 && lead > 0x8F))
            valid = false;
        if (start == 0) {
            // The first sub-identifier holds the first two arcs (X.690 8.19.4): under arcs 0 and 1
            // the second is below 40; under arc 2 it takes everything from 80 on.
            const std::uint32_t first = n < 40 ? 0 : n < 80 ? 1 : 2;
            p = writeDecimal(p, first);
            *p++ = '.';
            p = writeDecimal(p, n - 40 * first);
        } else {
            *p++ = '.';
            p = writeDecimal(p, n);
        }
    }
    text.resize(old + static_cast<std::size_t>(p - begin));
    // The first sub-identifier holds two arcs; an SNMP OID has at most 128.
    return valid && subIds + 1 <= 128;
}

// Reads an item's tag and length at pos. False when the item renders as an empty text without its
// content being consumed: fewer than two bytes left (pos unchanged, tag 0x05), length bytes that run
// past the end or are no definite length of at most four bytes (pos at the end), or content running
// past the end.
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
    // The fewest bytes whose two's complement is v (X.690 8.3.2): a further byte only while the
    // value does not fit in the bytes so far.
    std::size_t n = 1;
    while (n < 4 && (v < -(std::int32_t(1) << (8 * n - 1)) || v >= (std::int32_t(1) << (8 * n - 1))))
        ++n;
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * (n - 1 - i))) & 0xFF);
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
    // Components of plain digits (the usual case) are arcs up to 4294967295; anything else is read
    // by textToInt32 as its 32-bit pattern.
    auto number = [](std::string_view part) -> std::uint32_t {
        if (!part.empty() && part.size() <= 10) {
            std::uint64_t v = 0;
            for (char c : part) {
                if (c < '0' || c > '9')
                    return static_cast<std::uint32_t>(textToInt32(part));
                v = v * 10 + static_cast<std::uint32_t>(c - '0');
            }
            return v <= 0xFFFFFFFFu ? static_cast<std::uint32_t>(v) : 0;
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

namespace {

// Whether an unsigned integer's content fits `bytes` bytes: at most that many, or one more led by
// the 00 that keeps a value with its top bit set positive.
bool unsignedFits(std::string_view content, std::size_t bytes)
{
    return !content.empty() && (content.size() <= bytes || (content.size() == bytes + 1 && content[0] == 0));
}

// Hexadecimal text of bytes: two upper-case digits each, separated by one space.
void appendHex(std::string& text, const char* bytes, std::size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 0)
            text += ' ';
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        text += hex[b >> 4];
        text += hex[b & 0x0F];
    }
}

// Renders a content that berValueContentValid has accepted (or any content of a tag it does not
// judge) into `text`.
void renderValue(std::uint8_t tag, const char* p, std::size_t n, std::string& text)
{
    switch (tag) {
    case ValueTag::Integer: {
        char buf[12];
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<std::int32_t>(contentBits(p, n, true)));
        text.assign(buf, res.ptr);
        break;
    }
    case ValueTag::OctetString:
        text.assign(p, n);
        break;
    case ValueTag::Opaque:
        appendHex(text, p, n);
        break;
    case ValueTag::ObjectId:
        appendOidText(text, p, n);
        break;
    case ValueTag::IpAddress:
        for (std::size_t i = 0; i < n; ++i) {
            if (i != 0)
                text += '.';
            appendDecimal(text, static_cast<std::uint8_t>(p[i]));
        }
        break;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        appendDecimal(text, contentBits(p, n, false));
        break;
    case ValueTag::Counter64: {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<std::uint8_t>(p[i]);
        char buf[20];
        auto res = std::to_chars(buf, buf + sizeof buf, v);
        text.assign(buf, res.ptr);
        break;
    }
    default:
        break;
    }
}

// Whether berValueContentValid judges the tag's content (the SNMP value tags).
bool judged(std::uint8_t tag)
{
    switch (tag) {
    case ValueTag::Integer:
    case ValueTag::OctetString:
    case ValueTag::Null:
    case ValueTag::ObjectId:
    case ValueTag::IpAddress:
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
    case ValueTag::Opaque:
    case ValueTag::Counter64:
    case ValueTag::NoSuchObject:
    case ValueTag::NoSuchInstance:
    case ValueTag::EndOfMibView:
        return true;
    default:
        return false;
    }
}

} // namespace

bool berOidContentValid(std::string_view content)
{
    if (content.empty() || (static_cast<std::uint8_t>(content.back()) & 0x80))
        return false;
    std::size_t subIds = 0;
    std::size_t start = 0; // first byte of the sub-identifier being read
    for (std::size_t i = 0; i < content.size(); ++i) {
        const auto b = static_cast<std::uint8_t>(content[i]);
        const auto first = static_cast<std::uint8_t>(content[start]);
        // No sub-identifier starts with 80 (X.690 8.19.2); it fits 32 bits in at most five bytes,
        // the first of five being at most 8F.
        if (first == 0x80 || i - start == 5 || (i - start == 4 && first > 0x8F))
            return false;
        if (!(b & 0x80)) {
            ++subIds;
            start = i + 1;
        }
    }
    // The first sub-identifier holds two arcs; an SNMP OID has at most 128.
    return subIds + 1 <= 128;
}

bool berValueContentValid(std::uint8_t tag, std::string_view content)
{
    switch (tag) {
    case ValueTag::Integer:
        return !content.empty() && content.size() <= 4;
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks:
        return unsignedFits(content, 4);
    case ValueTag::Counter64:
        return unsignedFits(content, 8);
    case ValueTag::IpAddress:
        return content.size() == 4;
    case ValueTag::OctetString:
    case ValueTag::Opaque:
        return true;
    case ValueTag::ObjectId:
        return berOidContentValid(content);
    case ValueTag::Null:
    case ValueTag::NoSuchObject:
    case ValueTag::NoSuchInstance:
    case ValueTag::EndOfMibView:
        return content.empty();
    default:
        return false;
    }
}

std::string hexText(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size() * 3);
    appendHex(text, bytes.data(), bytes.size());
    return text;
}

bool hexTextToBytes(std::string_view text, std::string& bytes)
{
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == ':') {
            ++i;
            continue;
        }
        // A group of digits between separators: whole bytes only.
        std::size_t end = i;
        while (end < text.size() && digit(text[end]) >= 0)
            ++end;
        if (end == i || (end - i) % 2 != 0 || (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != ':'))
            return false;
        for (; i < end; i += 2)
            out += static_cast<char>(digit(text[i]) * 16 + digit(text[i + 1]));
    }
    bytes = std::move(out);
    return true;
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

void berRenderValue(std::uint8_t tag, std::string_view content, std::string& text)
{
    text.clear();
    renderValue(tag, content.data(), content.size(), text);
}

bool berRenderOid(std::string_view content, std::string& text)
{
    text.clear();
    return appendOidText(text, content.data(), content.size());
}

void berReadItem(const std::string& data, std::size_t& pos, BerItem& item)
{
    item.valid = berReadItem(data, pos, item.text, item.tag);
}

std::uint8_t berReadItem(const std::string& data, std::size_t& pos, std::string& text)
{
    std::uint8_t tag = ValueTag::Null;
    berReadItem(data, pos, text, tag);
    return tag;
}

bool berReadItem(const std::string& data, std::size_t& pos, std::string& text, std::uint8_t& tag)
{
    text.clear();
    std::uint32_t n = 0;
    if (!readHeader(data, pos, tag, n))
        return false;
    if (tag & 0x20) {
        static const char hex[] = "0123456789ABCDEF";
        text.resize(3);
        text[0] = '$';
        text[1] = hex[tag >> 4];
        text[2] = hex[tag & 0x0F];
        return true;
    }
    const char* content = data.data() + pos;
    pos += n;
    if (judged(tag) && !berValueContentValid(tag, std::string_view(content, n)))
        return false;
    renderValue(tag, content, n, text);
    return true;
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
