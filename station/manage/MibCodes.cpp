/*
 * Turns numeric MIB access and type codes into display text plus flags or a BER value tag, checks
 * text typed for an SNMP set, and cuts the instance suffix from an OID. The tag typeView gives for
 * a type code is of the same kind that setValueFor switches on to choose its checks. The helpers
 * in the unnamed namespace judge only the spelling and range of a string, and setValueFor turns
 * their verdict into a value or an error message. No mutable state is shared, so the functions can
 * be called in any order.
 */
#include "manage/MibCodes.h"

#include "core/TextBytes.h"
#include "protocol/Ber.h"
#include "protocol/TSNMPInfo.h"

#include <algorithm>
#include <array>
#include <vector>

AccessView accessView(int accessCode)
{
    switch (accessCode) {
    case 0: return {QStringLiteral("not accessible"), false, false};
    case 1: return {QStringLiteral("read only"), true, false};
    case 2: return {QStringLiteral("write only"), false, true};
    case 3: return {QStringLiteral("read/write"), true, true};
    case 4: return {QStringLiteral("read/create"), true, false};
    case 5: return {QStringLiteral("notification only"), false, false};
    case 6: return {QStringLiteral("access not used"), false, false};
    default: return {QStringLiteral("unknown"), false, false};
    }
}

TypeView typeView(int typeCode)
{
    // The row position is the type code, so a row inserted or moved changes the meaning of each
    // code after it. Code 6, for instance, gives the Gauge tag. Types with no tag of their own
    // here, such as the NSAP address, are treated as octet strings.
    struct Row {
        const char* text;
        std::uint8_t valueType;
    };
    static const std::array<Row, 12> rows = {{{"null", ValueTag::OctetString},
                                              {"signed integer", ValueTag::Integer},
                                              {"octet string", ValueTag::OctetString},
                                              {"Object ID", ValueTag::ObjectId},
                                              {"IP address", ValueTag::IpAddress},
                                              {"counter (unsigned int)", ValueTag::Counter},
                                              {"guage (unsigned int)", ValueTag::Gauge},
                                              {"time ticks", ValueTag::TimeTicks},
                                              {"opaque (string)", ValueTag::Opaque},
                                              {"NSAP address", ValueTag::OctetString},
                                              {"unsigned 32bit integer", ValueTag::Gauge},
                                              {"unsigned 64bit integer", ValueTag::Counter64}}};
    // Both bounds are needed because the code indexes the array directly; anything outside 0 to 11
    // falls through to "unknown" with the octet string tag.
    if (typeCode >= 0 && typeCode < static_cast<int>(rows.size()))
        return {QString::fromLatin1(rows[typeCode].text), rows[typeCode].valueType};
    return {QStringLiteral("unknown"), ValueTag::OctetString};
}

namespace {

// Decimal digits only, with an optional leading minus when `negative` is allowed.
bool decimalText(const std::string& text, bool negative)
{
    std::size_t i = negative && !text.empty() && text[0] == '-' ? 1 : 0;
    // Catches both the empty string and a lone minus, which leave no digits to check.
    if (i == text.size())
        return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// A dotted OID of at least two arcs, each within 32 bits, the first 0 to 2 and the second below 40
// under 0 and 1.
bool oidText(const std::string& text)
{
    std::vector<std::uint64_t> arcs;
    std::size_t start = 0;
    for (;;) {
        // find gives npos when no dot is left, and min turns that into the text length, so the
        // last arc is cut like the others. A trailing dot, as in "1.3.", yields an empty arc that
        // decimalText refuses.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string arc = text.substr(start, dot - start);
        // Ten digits are enough for 4294967295, and the limit keeps stoull from overflowing and
        // throwing.
        if (!decimalText(arc, false) || arc.size() > 10)
            return false;
        arcs.push_back(std::stoull(arc));
        if (arcs.back() > 0xFFFFFFFFu)
            return false;
        if (dot == text.size())
            break;
        start = dot + 1;
    }
    // The size test must come first, since it guards the reads of arcs[0] and arcs[1]. So 1.39
    // passes, 1.40 fails and 2.999 passes.
    return arcs.size() >= 2 && arcs[0] <= 2 && (arcs[0] == 2 || arcs[1] < 40) && arcs.size() <= 128;
}

// Accepts exactly four dotted decimal parts of one to three digits, each at most 255. The digit
// and length tests run before stoi, which would throw on an empty or non-numeric part.
bool ipText(const std::string& text)
{
    int parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string part = text.substr(start, dot - start);
        if (!decimalText(part, false) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == text.size())
            break;
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

// On success the error half of the result is empty; on refusal the value half is. An empty octet
// string is accepted with both halves empty, so success has to be judged by the error, not by the
// value.
SetValue setValueFor(std::uint8_t valueType, const QString& text, bool textIsHex, std::int32_t version)
{
    const std::string bytes = toBytes(text);
    // Numbers, addresses and OIDs are checked without surrounding blanks, while octet strings use
    // the untrimmed bytes because blanks there are data.
    const std::string plain = toBytes(text.trimmed());
    auto refuse = [&](const char* type, const char* range) {
        return SetValue {std::string(),
                         QStringLiteral("'%1' is not a valid %2 value (%3)")
                             .arg(text, QLatin1String(type), QLatin1String(range))};
    };
    constexpr std::uint64_t none = ~std::uint64_t(0);
    switch (valueType) {
    case ValueTag::Integer: {
        // Eleven characters fit "-2147483648", and the limit keeps stoll within 64 bits, so the
        // exact range can be tested afterwards.
        if (!decimalText(plain, true) || plain.size() > 11)
            return refuse("INTEGER", "-2147483648 to 2147483647");
        const long long v = std::stoll(plain);
        if (v < -2147483648LL || v > 2147483647LL)
            return refuse("INTEGER", "-2147483648 to 2147483647");
        // Rebuilding the text from the number normalises it: "007" becomes "7" and "-0" becomes
        // "0".
        return {std::to_string(v), {}};
    }
    case ValueTag::Counter:
    case ValueTag::Gauge:
    case ValueTag::TimeTicks: {
        const char* type = valueType == ValueTag::Counter ? "Counter32"
            : valueType == ValueTag::Gauge                ? "Gauge32"
                                                          : "TimeTicks";
        const std::uint64_t v = textToUInt64(plain, none);
        // The fallback passed to textToUInt64 is the largest 64-bit number, so it too lands above
        // the 32-bit limit and is refused.
        if (!decimalText(plain, false) || v > 0xFFFFFFFFu)
            return refuse(type, "0 to 4294967295");
        return {std::to_string(v), {}};
    }
    case ValueTag::Counter64: {
        if (version == SnmpVersion::V1)
            return {std::string(), QStringLiteral("A Counter64 value can be set only in SNMPv2c")};
        const std::uint64_t v = textToUInt64(plain, none);
        // The fallback equals the largest legal Counter64, so the number alone can't tell the two
        // apart; comparing the text lets the true maximum through.
        if (!decimalText(plain, false) || (v == none && plain != "18446744073709551615"))
            return refuse("Counter64", "0 to 18446744073709551615");
        return {std::to_string(v), {}};
    }
    case ValueTag::IpAddress:
        if (!ipText(plain))
            return refuse("IpAddress", "four numbers 0 to 255, such as 10.0.0.1");
        return {plain, {}};
    case ValueTag::ObjectId:
        if (!oidText(plain))
            return refuse("OBJECT IDENTIFIER", "dotted numbers such as 1.3.6.1.4.1");
        return {plain, {}};
    case ValueTag::Opaque: {
        std::string content;
        if (!hexTextToBytes(bytes, content))
            return refuse("Opaque", "hexadecimal bytes such as 9F 78 04");
        // Opaque content goes back as hex text rewritten by hexText, unlike the hexadecimal octet
        // string below, which returns the decoded bytes themselves.
        return {hexText(content), {}};
    }
    default: {
        if (!textIsHex)
            return {bytes, {}};
        std::string content;
        if (!hexTextToBytes(bytes, content))
            return refuse("hexadecimal OCTET STRING", "bytes such as 00 0C 29 FF");
        return {content, {}};
    }
    }
}

void findLastChars(const QString& activeTabCaption, const QString& oid, QString& suffix)
{
    if (activeTabCaption == QStringLiteral("Address Table") || activeTabCaption == QStringLiteral("Routing Table")) {
        // The prefix length for a one-digit column: "1.3.6.1.2.1.4.21.1.7" has 20 characters, so
        // 1.3.6.1.2.1.4.21.1.7.10.0.0.0 leaves ".10.0.0.0". Columns 10 to 13 are one character
        // longer and need 21 to keep the suffix starting at its dot.
        qsizetype skip = 20;
        for (const char* column : {"1.3.6.1.2.1.4.21.1.10", "1.3.6.1.2.1.4.21.1.11", "1.3.6.1.2.1.4.21.1.12",
                                   "1.3.6.1.2.1.4.21.1.13"})
            if (oid.contains(QLatin1String(column)))
                skip = 21;
        suffix = oid.size() > skip ? oid.mid(skip) : QString();
        return;
    }
    // Elsewhere the suffix is the last arc with its dot, so 1.3.6.1.2.1.1.5.0 gives ".0"; an OID
    // without a dot gives an empty suffix.
    const qsizetype dot = oid.lastIndexOf(QLatin1Char('.'));
    suffix = dot < 0 ? QString() : oid.mid(dot);
}
