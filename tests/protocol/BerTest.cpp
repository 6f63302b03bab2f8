#include "protocol/Ber.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <climits>

using vireo::test::hexBytes;
using vireo::test::toHex;

TEST(Ber, LengthEncodesShortAndLongFormsAndDecodesBack)
{
    const struct {
        std::uint32_t n;
        const char* hex;
    } rows[] = {
        {0, "00"}, {5, "05"}, {127, "7F"}, {128, "81 80"}, {200, "81 C8"}, {255, "81 FF"},
        {256, "82 01 00"}, {300, "82 01 2C"}, {65535, "82 FF FF"}, {65536, "83 01 00 00"},
        {0xFFFFFFFF, "84 FF FF FF FF"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(toHex(berEncodeLength(r.n)), r.hex) << r.n;
        std::string data = hexBytes(r.hex) + "tail";
        std::size_t pos = 0;
        EXPECT_EQ(berDecodeLength(data, pos), r.n) << r.hex;
        EXPECT_EQ(pos, hexBytes(r.hex).size()) << r.hex;
    }
}

// Forms that are no definite length of at most four bytes are refused: nothing after them is read.
TEST(Ber, LengthDecodingRefusesWhatWouldWrapOrRunPastTheEnd)
{
    const struct {
        const char* hex;
        std::uint32_t n;
        std::size_t pos;
    } rows[] = {
        {"84 00 00 00 05 AA", 5, 5},         // leading zero length bytes are still a length
        {"85 01 00 00 00 01 AA", 0, 7},      // five length bytes would wrap to 1
        {"80 AA", 0, 2},                     // the indefinite form
        {"82 01", 0, 2},                     // runs past the end
        {"", 0, 0},
    };
    for (const auto& r : rows) {
        std::string data = hexBytes(r.hex);
        std::size_t pos = 0;
        EXPECT_EQ(berDecodeLength(data, pos), r.n) << r.hex;
        EXPECT_EQ(pos, r.pos) << r.hex;
    }
}

TEST(Ber, SignedAndUnsignedIntegers)
{
    const struct {
        std::int32_t v;
        const char* hex;
    } signedRows[] = {
        // The shortest two's complement: one byte more only where the value needs it.
        {0, "00"}, {127, "7F"}, {128, "00 80"}, {255, "00 FF"}, {256, "01 00"}, {32767, "7F FF"},
        {32768, "00 80 00"}, {8388608, "00 80 00 00"}, {2147483647, "7F FF FF FF"},
        {-1, "FF"}, {-5, "FB"}, {-128, "80"}, {-129, "FF 7F"}, {-32768, "80 00"}, {-32769, "FF 7F FF"},
        {-8388608, "80 00 00"}, {-8388609, "FF 7F FF FF"}, {INT_MIN, "80 00 00 00"},
    };
    for (const auto& r : signedRows)
        EXPECT_EQ(toHex(berEncodeSigned(r.v)), r.hex) << r.v;

    const struct {
        std::uint32_t v;
        const char* hex;
    } unsignedRows[] = {
        {0, "00"}, {127, "7F"}, {200, "00 C8"}, {65535, "00 FF FF"}, {4294967291u, "00 FF FF FF FB"},
        {0x01000000, "01 00 00 00"}, {2147483647u, "7F FF FF FF"}, {2147483648u, "00 80 00 00 00"},
        {4294967295u, "00 FF FF FF FF"},
    };
    for (const auto& r : unsignedRows)
        EXPECT_EQ(toHex(berEncodeUnsigned(r.v)), r.hex) << r.v;
}

TEST(Ber, SubIdentifiers)
{
    const struct {
        std::uint32_t v;
        const char* hex;
    } rows[] = {
        {0, "00"}, {127, "7F"}, {128, "81 00"}, {311, "82 37"}, {16383, "FF 7F"}, {16384, "81 80 00"},
        {4294967295u, "8F FF FF FF 7F"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(toHex(berEncodeSubId(r.v)), r.hex) << r.v;
        std::string data = hexBytes(r.hex) + hexBytes("05");
        std::size_t pos = 0;
        EXPECT_EQ(berDecodeSubId(data, pos), r.v) << r.hex;
        EXPECT_EQ(pos, data.size() - 1) << r.hex;
    }
    // An unfinished sub-identifier stops at the end of the data.
    std::string cut = hexBytes("82 81");
    std::size_t pos = 0;
    EXPECT_EQ(berDecodeSubId(cut, pos), 2u * 128 + 1);
    EXPECT_EQ(pos, 2u);
}

TEST(Ber, WrapPrefixesTagAndLength)
{
    EXPECT_EQ(toHex(berWrap(berEncodeSigned(0), 0x02)), "02 01 00");
    EXPECT_EQ(toHex(berWrap("", 0x05)), "05 00");
    EXPECT_EQ(toHex(berWrap(std::string(200, 'a'), 0x04).substr(0, 3)), "04 81 C8");
}

TEST(Ber, OidTextAndBytes)
{
    const struct {
        const char* text;
        const char* hex;
        const char* back; // decoded text, when it differs from the input
    } rows[] = {
        {"1.3.6.1.2.1.1.5.0", "2B 06 01 02 01 01 05 00", nullptr},
        {"1.3.6.1.4.1.311", "2B 06 01 04 01 82 37", nullptr},
        {"1.3", "2B", nullptr},
        {"1.3.6.1.", "2B 06 01", "1.3.6.1"},
        {"", "00", "0.0"},
        {"1", "28", "1.0"},
        {"1.3.6.x.5", "2B 06 00 05", "1.3.6.0.5"},
        // Under arc 2 the second arc takes every first sub-identifier from 80 on (X.690 8.19.4).
        {"2.999.1", "88 37 01", nullptr},
        {"2.100.3", "81 34 03", nullptr},
        {"2.40.1", "78 01", nullptr},
        {"2.0", "50", nullptr},
        {"2.47", "7F", nullptr},
        {"2.48", "81 00", nullptr},
        {"1.39", "4F", nullptr},
        {"0.39.5", "27 05", nullptr},
        {"2.4294967215.7", "8F FF FF FF 7F 07", nullptr},
        {"1.", "28", "1.0"},
        {"1..", "28", "1.0"},
        {".", "00", "0.0"},
        {"1.3..6", "2B 00 06", "1.3.0.6"},
        {"1.3.999999999", "2B 83 DC EB 93 7F", nullptr},
        {"1.3.4294967295", "2B 8F FF FF FF 7F", nullptr}, // arcs are unsigned 32-bit
        {"1.3.4294967296", "2B 00", "1.3.0"},             // beyond them: 0
        {"1.3.+7.$A2", "2B 07 81 22", "1.3.7.162"},
        {"1.3.-1", "2B 8F FF FF FF 7F", "1.3.4294967295"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(toHex(oidTextToBytes(r.text)), r.hex) << r.text;
        EXPECT_EQ(oidBytesToText(hexBytes(r.hex)), r.back ? r.back : r.text) << r.hex;
    }
    EXPECT_EQ(oidBytesToText(""), "");

    // Long texts (past 128 characters) encode the same way.
    std::string text = "1.3";
    std::string hex = "2B";
    for (int i = 0; i < 70; ++i) {
        text += ".200";
        hex += " 81 48";
    }
    EXPECT_EQ(toHex(oidTextToBytes(text)), hex);
    EXPECT_EQ(oidBytesToText(hexBytes(hex)), text);
}

TEST(Ber, IpTextToBytes)
{
    const struct {
        const char* text;
        const char* hex;
    } rows[] = {
        {"10.0.0.1", "0A 00 00 01"}, {"192.168.1.254", "C0 A8 01 FE"}, {"10.0", "0A 00 00 00"},
        {"300.1.2.3", "2C 01 02 03"}, {"", "00 00 00 00"}, {"1.2.3.4.5", "01 02 03 00"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(toHex(ipTextToBytes(r.text)), r.hex) << r.text;
}

TEST(Ber, TextToNumbers)
{
    const struct {
        const char* text;
        std::int32_t v;
    } rows[] = {
        {"42", 42}, {"-7", -7}, {"+7", 7}, {"$A2", 162}, {"$30", 48}, {"$FFFFFFFF", -1}, {"2147483647", INT_MAX},
        {"2147483648", 0}, {"", 0}, {"12a", 0}, {" 1", 0}, {"$", 0}, {"$G1", 0}, {"-", 0}, {"$123456789", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(textToInt32(r.text), r.v) << r.text;
    EXPECT_EQ(textToInt32("x", 164), 164);
    EXPECT_EQ(textToUInt32("4294967295"), 4294967295u);
    EXPECT_EQ(textToUInt32("4294967296"), 0u);
    EXPECT_EQ(textToUInt32("-1"), 0u);
}

namespace {

struct ItemRow {
    const char* hex;
    std::string text;
    std::uint8_t tag;
    std::size_t pos;
    bool valid = true;
};

// Each row's bytes read as one item from the start give its text, tag, end position and validity.
void expectItems(std::initializer_list<ItemRow> rows)
{
    for (const auto& r : rows) {
        std::string data = hexBytes(r.hex);
        std::size_t pos = 0;
        BerItem item = berReadItem(data, pos);
        EXPECT_EQ(item.text, r.text) << r.hex;
        EXPECT_EQ(item.tag, r.tag) << r.hex;
        EXPECT_EQ(pos, r.pos) << r.hex;
        EXPECT_EQ(item.valid, r.valid) << r.hex;
    }
}

} // namespace

TEST(Ber, ItemReaderRendersEveryTag)
{
    expectItems({
        {"02 01 00", "0", 0x02, 3},
        {"02 01 FF", "-1", 0x02, 3},
        {"02 02 00 80", "128", 0x02, 4},
        {"02 02 FF 7F", "-129", 0x02, 4},
        {"02 04 7F FF FF FF", "2147483647", 0x02, 6},
        {"02 04 80 00 00 00", "-2147483648", 0x02, 6},
        {"04 03 6C 61 62", "lab", 0x04, 5},
        {"04 02 00 FF", std::string("\0\xFF", 2), 0x04, 4},
        {"44 03 9F 78 04", "9F 78 04", 0x44, 5}, // Opaque in hexadecimal
        {"44 00", "", 0x44, 2},
        {"05 00", "", 0x05, 2},
        {"06 07 2B 06 01 04 01 82 37", "1.3.6.1.4.1.311", 0x06, 9},
        {"40 04 C0 A8 01 01", "192.168.1.1", 0x40, 6},
        {"41 05 00 FF FF FF FF", "4294967295", 0x41, 7},
        {"41 04 FF FF FF FF", "4294967295", 0x41, 6},
        {"42 04 80 00 00 00", "2147483648", 0x42, 6},
        {"43 03 01 00 00", "65536", 0x43, 5},
        {"30 02 05 00", "$30", 0x30, 2},
        {"A2 03 02 01 00", "$A2", 0xA2, 2},
        {"80 00", "", 0x80, 2},
    });
}

// Items that do not fit their type are refused (no text) and the reader goes on after them.
TEST(Ber, ItemReaderRefusesContentsBeyondTheirType)
{
    expectItems({
        {"02 00", "", 0x02, 2, false},
        {"02 05 01 80 00 00 00", "", 0x02, 7, false},     // beyond 32 bits
        {"02 05 00 FF FF FF FF", "", 0x02, 7, false},
        {"40 05 0A 00 00 01 02", "", 0x40, 7, false},     // not "10.0.0.1.2"
        {"40 02 0A 01", "", 0x40, 4, false},
        {"40 00", "", 0x40, 2, false},
        {"42 05 01 00 00 00 00", "", 0x42, 7, false},     // 2^32: not "0"
        {"41 05 FF FF FF FF FF", "", 0x41, 7, false},
        {"43 00", "", 0x43, 2, false},
        {"43 06 00 00 00 00 00 01", "", 0x43, 8, false},
        {"05 01 00", "", 0x05, 3, false},
        {"81 02 01 02", "", 0x81, 4, false},
        {"06 00", "", 0x06, 2, false},
        {"06 02 2B 86", "", 0x06, 4, false},              // ends inside a sub-identifier
        {"06 03 2B 80 01", "", 0x06, 5, false},           // a sub-identifier led by 80
        {"06 06 2B 90 80 80 80 00", "", 0x06, 8, false},  // beyond 32 bits
        {"06 07 2B 8F FF FF FF 7F 00", "1.3.4294967295.0", 0x06, 9},
        {"04 85 01 00 00 00 01 61", "", 0x04, 8, false},  // a length of five length bytes
    });
    // An OID of 128 arcs is the longest SNMP takes.
    const std::string longest = berWrap(hexBytes("2B") + std::string(126, '\x01'), 0x06);
    std::size_t pos = 0;
    EXPECT_TRUE(berReadItem(longest, pos).valid);
    const std::string tooLong = berWrap(hexBytes("2B") + std::string(127, '\x01'), 0x06);
    pos = 0;
    EXPECT_FALSE(berReadItem(tooLong, pos).valid);
}

// The OID renderer judges the bytes as the validity check does, and renders the valid ones as the
// item reader does.
TEST(Ber, OidRendererJudgesAsTheValidityCheck)
{
    const std::string arcs126 = hexBytes("2B") + std::string(126, '\x01');
    const std::string arcs127 = hexBytes("2B") + std::string(127, '\x01');
    const std::string contents[] = {
        hexBytes("2B 06 01 02 01 01 05 00"), hexBytes("88 37 01"), hexBytes("2B 8F FF FF FF 7F"),
        hexBytes("8F FF FF FF 7F 07"), arcs126, arcs127, std::string(), hexBytes("2B 86"), hexBytes("86"),
        hexBytes("2B 80 01"), hexBytes("80 01"), hexBytes("2B 90 80 80 80 00"), hexBytes("2B 81 80 80 80 80 00"),
        hexBytes("2B 06 01 82 37"),
    };
    for (const std::string& bytes : contents) {
        std::string text = "left over";
        const bool valid = berRenderOid(bytes, text);
        EXPECT_EQ(valid, berOidContentValid(bytes)) << toHex(bytes);
        if (valid)
            EXPECT_EQ(text, oidBytesToText(bytes)) << toHex(bytes);
    }
}

TEST(Ber, HexTexts)
{
    EXPECT_EQ(hexText(hexBytes("00 0C 29 FF")), "00 0C 29 FF");
    EXPECT_EQ(hexText(""), "");
    const struct {
        const char* text;
        const char* hex; // nullptr: refused
    } rows[] = {
        {"00 0C 29 FF", "00 0C 29 FF"}, {"000c29ff", "00 0C 29 FF"}, {"00:0C:29:FF:", "00 0C 29 FF"},
        {" 0a\t1B ", "0A 1B"}, {"", ""}, {"0A 1", nullptr}, {"ABC", nullptr}, {"0G", nullptr}, {"0A-1B", nullptr},
    };
    for (const auto& r : rows) {
        std::string bytes = "kept";
        EXPECT_EQ(hexTextToBytes(r.text, bytes), r.hex != nullptr) << r.text;
        EXPECT_EQ(bytes, r.hex ? hexBytes(r.hex) : "kept") << r.text;
    }
}

TEST(Ber, ItemReaderNeverReadsPastTheEnd)
{
    const struct {
        const char* hex;
        std::size_t start;
        std::uint8_t tag;
        std::size_t pos;
    } rows[] = {
        {"", 0, 0x05, 0},               // nothing at all
        {"04", 0, 0x05, 0},             // the last byte
        {"04 00", 2, 0x05, 2},          // at the end
        {"04 00", 7, 0x05, 7},          // past the end
        {"04 05 61 62", 0, 0x04, 2},    // content runs past the end
        {"30 10 02 01", 0, 0x30, 2},    // so does a constructed item's
        {"04 82 01", 0, 0x04, 3},       // the length bytes run past the end
        {"02 84", 0, 0x02, 2},
    };
    for (const auto& r : rows) {
        std::string data = hexBytes(r.hex);
        std::size_t pos = r.start;
        BerItem item = berReadItem(data, pos);
        EXPECT_EQ(item.text, "") << r.hex;
        EXPECT_EQ(item.tag, r.tag) << r.hex;
        EXPECT_EQ(pos, r.pos) << r.hex;
        EXPECT_FALSE(item.valid) << r.hex;
    }
}

TEST(Ber, ItemReaderWalksIntoSequencesAndPastNulls)
{
    std::string data = hexBytes("30 0A 05 00 02 01 07 04 03 61 62 63");
    std::size_t pos = 0;
    EXPECT_EQ(berReadItem(data, pos).text, "$30");
    BerItem null = berReadItem(data, pos);
    EXPECT_EQ(null.tag, 0x05);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(berReadItem(data, pos).text, "7");
    EXPECT_EQ(berReadItem(data, pos).text, "abc");
    EXPECT_EQ(pos, data.size());
}

// The number readers skip rendering for the usual items; for every item they must give what reading
// the item as text gives, and leave the position where the item reader leaves it.
TEST(Ber, NumberReadersAgreeWithTheRenderedItem)
{
    const char* const items[] = {
        "02 01 05", "02 01 FF", "02 04 7F FF FF FF", "02 04 80 00 00 00", "02 00", "02 05 01 00 00 00 02",
        "02 81 01 07", "02 02 01", "02", "", "41 04 FF FF FF FF", "42 01 80", "43 05 01 00 00 00 09", "43 00",
        "A4 03 02 01 00", "04 02 31 32", "04 02 2D 31", "40 04 0A 00 00 05", "05 00", "06 03 2B 06 01",
    };
    for (const char* hex : items) {
        const std::string data = hexBytes(hex) + hexBytes("02 01 2A");
        std::size_t textPos = 0;
        const std::string text = berReadItem(data, textPos).text;
        for (std::int32_t fallback : {0, 0xA4}) {
            std::size_t pos = 0;
            std::string scratch = "left over";
            EXPECT_EQ(berReadInt32(data, pos, scratch, fallback), textToInt32(text, fallback)) << hex;
            EXPECT_EQ(pos, textPos) << hex;
        }
        std::size_t pos = 0;
        std::string scratch;
        EXPECT_EQ(berReadUInt32(data, pos, scratch), textToUInt32(text)) << hex;
        EXPECT_EQ(pos, textPos) << hex;
    }
}

// SNMPv2 value items: Counter64 in full, the three exceptions as empty texts under their tags. Items
// the codec cannot take (a Counter64 beyond 64 bits, an unknown exception) render as empty texts, as
// every unknown or cut item does, and the reader goes on after them.
TEST(Ber, SnmpV2ValueItems)
{
    expectItems({
        {"46 02 01 82", "386", 0x46, 4},
        {"46 01 00", "0", 0x46, 3},
        {"46 00", "", 0x46, 2, false},
        {"46 05 01 2A 05 F2 00", "5000000000", 0x46, 7},
        {"46 05 00 FF FF FF FF", "4294967295", 0x46, 7},
        {"46 08 FF FF FF FF FF FF FF FF", "18446744073709551615", 0x46, 10},
        {"46 09 00 FF FF FF FF FF FF FF FF", "18446744073709551615", 0x46, 11},
        {"46 09 01 00 00 00 00 00 00 00 00", "", 0x46, 11, false},      // 2^64: beyond the type
        {"46 0A 00 00 00 00 00 00 00 00 00 01", "", 0x46, 12, false},   // more than 9 content bytes
        {"46 09 00 FF FF", "", 0x46, 2, false},                         // runs past the end
        {"80 00", "", 0x80, 2},
        {"81 00", "", 0x81, 2},
        {"82 00", "", 0x82, 2},
        {"83 00", "", 0x83, 2},                                         // no such exception
        {"82 01 05", "", 0x82, 3, false},
    });
    EXPECT_EQ(exceptionName(0x80), "noSuchObject");
    EXPECT_EQ(exceptionName(0x81), "noSuchInstance");
    EXPECT_EQ(exceptionName(0x82), "endOfMibView");
    EXPECT_EQ(exceptionName(0x83), "");
    EXPECT_EQ(exceptionName(0x05), "");
}

TEST(Ber, Unsigned64BitIntegers)
{
    const struct {
        std::uint64_t v;
        const char* hex;
        const char* text;
    } rows[] = {
        {0, "00", "0"},
        {127, "7F", "127"},
        {128, "00 80", "128"},
        {4294967296u, "01 00 00 00 00", "4294967296"},
        {5000000000u, "01 2A 05 F2 00", "5000000000"},
        {0x7FFFFFFFFFFFFFFFu, "7F FF FF FF FF FF FF FF", "9223372036854775807"},
        {0xFFFFFFFFFFFFFFFFu, "00 FF FF FF FF FF FF FF FF", "18446744073709551615"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(toHex(berEncodeUnsigned64(r.v)), r.hex) << r.text;
        EXPECT_EQ(textToUInt64(r.text), r.v) << r.text;
        // The item reader gives the text back.
        const std::string item = berWrap(berEncodeUnsigned64(r.v), 0x46);
        std::size_t pos = 0;
        EXPECT_EQ(berReadItem(item, pos).text, r.text);
    }
    EXPECT_EQ(textToUInt64("18446744073709551616", 9), 9u);
    EXPECT_EQ(textToUInt64("-1", 9), 9u);
    EXPECT_EQ(textToUInt64("", 9), 9u);
    EXPECT_EQ(textToUInt64("12x", 9), 9u);
    EXPECT_EQ(textToUInt64("+12"), 12u);
}
