#pragma once

// BER encoding as far as SNMPv1 and SNMPv2c need it. Byte strings are std::string (they may hold zero bytes).
// Every routine is a pure function; readers take a position, advance it, and never read past the end.
// Encoders give the shortest forms; readers refuse what does not fit (lengths, value sizes).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ValueTag {
constexpr std::uint8_t Integer = 0x02;
constexpr std::uint8_t OctetString = 0x04;
constexpr std::uint8_t Null = 0x05;
constexpr std::uint8_t ObjectId = 0x06;
constexpr std::uint8_t Sequence = 0x30;
constexpr std::uint8_t IpAddress = 0x40;
constexpr std::uint8_t Counter = 0x41;
constexpr std::uint8_t Gauge = 0x42;
constexpr std::uint8_t TimeTicks = 0x43;
constexpr std::uint8_t Opaque = 0x44;
constexpr std::uint8_t Counter64 = 0x46;
// SNMPv2 exceptions: a binding's value in place of one the agent cannot give (no content).
constexpr std::uint8_t NoSuchObject = 0x80;
constexpr std::uint8_t NoSuchInstance = 0x81;
constexpr std::uint8_t EndOfMibView = 0x82;
constexpr std::uint8_t GetRequest = 0xA0;
constexpr std::uint8_t GetNextRequest = 0xA1;
constexpr std::uint8_t GetResponse = 0xA2;
constexpr std::uint8_t SetRequest = 0xA3;
constexpr std::uint8_t Trap = 0xA4;
constexpr std::uint8_t GetBulkRequest = 0xA5;
constexpr std::uint8_t InformRequest = 0xA6;
constexpr std::uint8_t SNMPv2Trap = 0xA7;
} // namespace ValueTag

std::string berEncodeLength(std::uint32_t n);
// Reads a definite length: one byte below 80, or 81 to 84 and that many big-endian length bytes. The
// indefinite form (80), more than four length bytes and length bytes running past the end are no
// length: 0, with pos at the end of data so that nothing after them is read.
std::uint32_t berDecodeLength(const std::string& data, std::size_t& pos);
// The shortest two's complement bytes of v (X.690 8.3.2): -1 is FF, 128 is 00 80.
std::string berEncodeSigned(std::int32_t v);
std::string berEncodeUnsigned(std::uint32_t v);
// Unsigned 64-bit integer (Counter64): the shortest big-endian bytes, 0x00 prepended when the first is above 0x7F.
std::string berEncodeUnsigned64(std::uint64_t v);
std::string berEncodeSubId(std::uint32_t v);
std::uint32_t berDecodeSubId(const std::string& data, std::size_t& pos);
std::string berWrap(const std::string& content, std::uint8_t tag);
// Appends the tag byte and the encoded length `n` of an item to `out` (its content follows).
void berAppendHeader(std::string& out, std::uint8_t tag, std::size_t n);
// Number of bytes berAppendHeader writes for a content of n bytes.
std::size_t berHeaderSize(std::size_t n);
// OID texts and content bytes (X.690 8.19): the first two arcs x.y share the first sub-identifier
// x * 40 + y, so 2.999.1 is 88 37 01 and reads back as 2.999.1. Arcs are decimal numbers up to
// 4294967295 (larger ones give 0; a signed or "$" text gives its 32-bit pattern).
std::string oidTextToBytes(std::string_view text);
// Appends the content bytes of the dotted OID text to `out`.
void oidTextAppendBytes(std::string& out, std::string_view text);
std::string oidBytesToText(std::string_view bytes);
std::string ipTextToBytes(std::string_view text);

// Whether `content` is a valid content of an SNMP value item of the tag, as the readers take it:
// INTEGER of one to four bytes (32 bits signed); Counter32, Gauge32 (Unsigned32) and TimeTicks of one
// to four bytes, or five led by 00 (32 bits unsigned; four led by a set bit read as the unsigned
// pattern); Counter64 likewise of one to eight bytes, or nine led by 00; IpAddress of exactly four
// bytes; OBJECT IDENTIFIER as berOidContentValid; NULL and the three exceptions empty; OCTET STRING
// and Opaque of any bytes. False for any other tag.
bool berValueContentValid(std::uint8_t tag, std::string_view content);
// OID content bytes: one or more whole sub-identifiers, none led by 80, each within 32 bits, 128 arcs
// at most.
bool berOidContentValid(std::string_view content);

// Hexadecimal text of bytes as SNMP tools show a Hex-STRING: "00 0C 29 FF".
std::string hexText(std::string_view bytes);
// Reads such a text back: groups of hexadecimal digit pairs, separated by blanks or colons
// ("00 0C 29", "000C29", "00:0c:29"). False, `bytes` untouched, for anything else.
bool hexTextToBytes(std::string_view text, std::string& bytes);

struct BerItem {
    std::string text;
    std::uint8_t tag = ValueTag::Null;
    bool valid = false; // see berReadItem
};
// Reads one item at pos and renders its value as text: INTEGER as signed decimal; Counter32, Gauge32,
// TimeTicks and Counter64 as unsigned decimal; IpAddress as dotted decimal; OBJECT IDENTIFIER as dotted
// OID; OCTET STRING as its bytes; Opaque as hexText; NULL, the exceptions and unknown tags as an empty
// text; a constructed item (SEQUENCE, a PDU) as "$" and its tag in hexadecimal, pos then at its first
// content byte. Returns false, with an empty text, when there is no whole item at pos (fewer than two
// bytes left: pos unchanged, tag 05; length bytes that are no definite length or run past the end:
// pos at the end; content running past the end: pos after the length bytes) or its content is not
// valid for its tag (berValueContentValid; pos after the content). Never reads past the end.
bool berReadItem(const std::string& data, std::size_t& pos, std::string& text, std::uint8_t& tag);
// The same, returning the item (valid set as above).
BerItem berReadItem(const std::string& data, std::size_t& pos);
// The same, reading into `item` so that its text keeps the memory it already holds.
void berReadItem(const std::string& data, std::size_t& pos, BerItem& item);
// The same, rendering into `text` (its memory kept); returns the tag.
std::uint8_t berReadItem(const std::string& data, std::size_t& pos, std::string& text);
// textToInt32(berReadItem(data, pos).text, fallback) without rendering the usual INTEGER item;
// `scratch` holds the text of any other item.
std::int32_t berReadInt32(const std::string& data, std::size_t& pos, std::string& scratch, std::int32_t fallback = 0);
// textToUInt32(berReadItem(data, pos).text) without rendering the usual Counter, Gauge or TimeTicks item.
std::uint32_t berReadUInt32(const std::string& data, std::size_t& pos, std::string& scratch);
// Advances pos exactly as berReadItem would, without rendering the item.
void berSkipItem(const std::string& data, std::size_t& pos);
// Renders a value's content that berValueContentValid accepts into `text` (its memory kept) as
// berReadItem renders it.
void berRenderValue(std::uint8_t tag, std::string_view content, std::string& text);
// Renders OID content bytes into `text` (its memory kept) as berReadItem renders them, judging them
// on the way as berOidContentValid does: false, the text then of no use, for bytes it refuses.
bool berRenderOid(std::string_view content, std::string& text);

// A text read as a number: optional sign and decimal digits giving a signed 32-bit value, or "$" and
// hexadecimal digits (a 32-bit pattern, as in "$A2"); anything else gives `fallback`.
std::int32_t textToInt32(std::string_view text, std::int32_t fallback = 0);
// A text of decimal digits giving an unsigned 32-bit value; anything else gives `fallback`.
std::uint32_t textToUInt32(std::string_view text, std::uint32_t fallback = 0);
// The same for an unsigned 64-bit value (a Counter64's text).
std::uint64_t textToUInt64(std::string_view text, std::uint64_t fallback = 0);

// "noSuchObject", "noSuchInstance" or "endOfMibView" for an exception tag; empty for any other tag.
std::string_view exceptionName(std::uint8_t tag);
