/*
 * Pins the SNMP v1 and v2c codec to exact bytes. Records owned by a TIdSNMP client are filled and
 * encoded, and the result is compared as hexadecimal text; in the other direction, captured or
 * hand-built messages are parsed and checked field by field. The builders wrap contents from the
 * inside out, so each enclosing length follows from what it holds. Refusal tests look at the
 * return value and at the bindings left in the record, and they run the strict well-formedness
 * checks and the inform acknowledgement over the same bytes. Reset and community changes clear
 * bindings, so their place among the calls matters.
 */
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TSNMPInfo.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

#include <algorithm>

using vireo::test::hexBytes;
using vireo::test::toHex;

namespace {

// A v1 get under community public. The outer length 26 hex is 38, which with its own two header
// bytes makes 40. The value slot holds an empty OCTET STRING (04 00), not a NULL (05 00).
const char* const getSysName =
    "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 "
    "05 00 04 00";

// A trap message built from its parts: enterprise, agent address, codes, time-stamp and bindings.
std::string trapBytes(const std::string& community, const std::string& agent, int generic, int specific,
                      const std::string& timeTicksContent, const std::string& bindings)
{
    // A v1 trap has its own field order and carries no request-id or error fields. The time-stamp
    // comes in as raw content, not as a number, so a caller decides on its exact bytes, such as a
    // leading 00.
    std::string pdu = berWrap(oidTextToBytes("1.3.6.1.4.1.8072.2.3"), 0x06) + berWrap(ipTextToBytes(agent), 0x40) +
        berWrap(berEncodeSigned(generic), 0x02) + berWrap(berEncodeSigned(specific), 0x02) +
        berWrap(timeTicksContent, 0x43) + berWrap(bindings, 0x30);
    return berWrap(hexBytes("02 01 00") + berWrap(community, 0x04) + berWrap(pdu, 0xA4), 0x30);
}

// The value must be a complete item with tag and length, unlike the time-stamp content of
// trapBytes. For 1.3.6.1.2.1.1.3.0 and the item 43 01 07, the OID item takes 10 bytes and the
// value 3, so the result starts with 30 0D.
std::string binding(const std::string& oid, const std::string& valueItem)
{
    return berWrap(berWrap(oidTextToBytes(oid), 0x06) + valueItem, 0x30);
}

// A set request of the version with one binding of 1.3 holding the value.
std::string oneValueMessage(int version, const std::string& value, std::uint8_t tag)
{
    // With a single binding, the value item is the very end of the message. lastValueItem depends
    // on that when it compares the tail.
    TIdSNMP client;
    client.requestMsg.version = version;
    client.requestMsg.pduType = 0xA3;
    client.requestMsg.addBinding("1.3", value, tag);
    return client.requestMsg.encode();
}

// The last bytes of the message, as many as the expected item has, in hexadecimal.
std::string lastValueItem(const std::string& message, const std::string& expectedHex)
{
    // The smaller of the two sizes keeps the unsigned subtraction below from wrapping when a
    // message is shorter than the expected item. The comparison then fails on the text instead of
    // substr throwing.
    const std::size_t n = std::min(message.size(), hexBytes(expectedHex).size());
    return toHex(message.substr(message.size() - n));
}

// Messages sent by the Net-SNMP 5.9 tools and snmpd (captured in a private network namespace).
// snmpbulkget -v2c -c public -Cn1 -Cr3 <peer> 1.3.6.1.2.1.1.3.0 1.3.6.1.2.1.2.2.1.2
const char* const netSnmpBulkGet =
    "30 38 02 01 01 04 06 70 75 62 6C 69 63 A5 2B 02 04 5B E0 B6 A1 02 01 01 02 01 03 30 1D 30 0C 06 08 2B 06 "
    "01 02 01 01 03 00 05 00 30 0D 06 09 2B 06 01 02 01 02 02 01 02 05 00";
// snmpd's answer to it: sysContact.0 (the non-repeater's successor), then ifDescr.1, ifType.1, ifMtu.1.
const char* const netSnmpBulkResponse =
    "30 63 02 01 01 04 06 70 75 62 6C 69 63 A2 56 02 04 5B E0 B6 A1 02 01 00 02 01 00 30 48 30 10 06 08 2B 06 "
    "01 02 01 01 04 00 04 04 72 6F 6F 74 30 10 06 0A 2B 06 01 02 01 02 02 01 02 01 04 02 6C 6F 30 0F 06 0A 2B "
    "06 01 02 01 02 02 01 03 01 02 01 18 30 11 06 0A 2B 06 01 02 01 02 02 01 04 01 02 03 01 00 00";
// snmpget -v2c of 1.3.6.1.2.1.1.99.0 and 1.3.6.1.2.1.1.5.1, and snmpd's noSuchObject, noSuchInstance.
const char* const netSnmpGetV2c =
    "30 37 02 01 01 04 06 70 75 62 6C 69 63 A0 2A 02 04 40 13 FC 62 02 01 00 02 01 00 30 1C 30 0C 06 08 2B 06 "
    "01 02 01 01 63 00 05 00 30 0C 06 08 2B 06 01 02 01 01 05 01 05 00";
// The answer repeats the request-id and both OIDs of the get. The exceptions are empty items, 80
// 00 and 81 00, and take the same two bytes as the NULLs they replace, so the lengths match those
// of the request.
const char* const netSnmpExceptions =
    "30 37 02 01 01 04 06 70 75 62 6C 69 63 A2 2A 02 04 40 13 FC 62 02 01 00 02 01 00 30 1C 30 0C 06 08 2B 06 "
    "01 02 01 01 63 00 80 00 30 0C 06 08 2B 06 01 02 01 01 05 01 81 00";
// snmpd's answer to a v2c get-next of 1.3.6.1.6.3.99: endOfMibView.
const char* const netSnmpEndOfMibView =
    "30 27 02 01 01 04 06 70 75 62 6C 69 63 A2 1A 02 04 32 B5 B6 56 02 01 00 02 01 00 30 0C 30 0A 06 06 2B 06 "
    "01 06 03 63 82 00";
// snmpd's answer to a v2c get of ifHCInOctets.1: Counter64 386.
const char* const netSnmpCounter64 =
    "30 2E 02 01 01 04 06 70 75 62 6C 69 63 A2 21 02 04 65 B5 D9 57 02 01 00 02 01 00 30 13 30 11 06 0B 2B 06 "
    "01 02 01 1F 01 01 01 06 01 46 02 01 82";
// snmptrap -v 2c -c public <peer> 12345 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2 (linkDown)
const char* const netSnmpV2Trap =
    "30 55 02 01 01 04 06 70 75 62 6C 69 63 A7 48 02 04 5C 87 05 11 02 01 00 02 01 00 30 3A 30 0E 06 08 2B 06 "
    "01 02 01 01 03 00 43 02 30 39 30 17 06 0A 2B 06 01 06 03 01 01 04 01 00 06 09 2B 06 01 06 03 01 01 05 03 "
    "30 0F 06 0A 2B 06 01 02 01 02 02 01 01 02 02 01 02";
// snmpinform -v 2c -c public <peer> 4000000000 1.3.6.1.4.1.8072.2.3.0.1 1.3.6.1.4.1.8072.2.3.2.1 i 7
const char* const netSnmpInform =
    "30 5B 02 01 01 04 06 70 75 62 6C 69 63 A6 4E 02 04 24 FB F8 E1 02 01 00 02 01 00 30 40 30 11 06 08 2B 06 "
    "01 02 01 01 03 00 43 05 00 EE 6B 28 00 30 19 06 0A 2B 06 01 06 03 01 01 04 01 00 06 0B 2B 06 01 04 01 BF "
    "08 02 03 00 01 30 10 06 0B 2B 06 01 04 01 BF 08 02 03 02 01 02 01 07";

// A message of the given version and PDU around a PDU content.
std::string messageBytes(int version, std::uint8_t pduTag, const std::string& pduContent)
{
    // Nothing is checked here, which lets callers pair a version with a PDU it does not allow,
    // such as GetBulk in version 0. The PDU content must already hold its header integers and its
    // wrapped binding list.
    return berWrap(berWrap(berEncodeSigned(version), 0x02) + berWrap("public", 0x04) + berWrap(pduContent, pduTag), 0x30);
}

} // namespace

TEST(SnmpCodec, GetRequestIsTheFortyByteMessage)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.requestMsg;
    msg.addBinding("1.3.6.1.2.1.1.5.0", "", 0x04);
    msg.pduType = 160;
    // Version, community, request-id and both error fields were not touched, so the expected bytes
    // also pin the defaults of a fresh record: 0, public and three zeros.
    EXPECT_EQ(toHex(msg.encode()), getSysName);
}

TEST(SnmpCodec, SetRequestCarriesTheValueUnderItsTag)
{
    TIdSNMP client;
    // The community goes in before the binding, because changing it resets the records and would
    // drop a binding already added.
    client.setCommunity("private");
    TSNMPInfo& msg = client.requestMsg;
    msg.addBinding("1.3.6.1.2.1.1.6.0", "lab", 0x04);
    msg.pduType = 163;
    // The community is one byte longer than public and the value three bytes longer than an empty
    // one. The outer length therefore grows by 4 against the get, from 26 to 2A hex, and the PDU
    // length, which does not cover the community, by 3, from 19 to 1C.
    EXPECT_EQ(toHex(msg.encode()),
              "30 2A 02 01 00 04 07 70 72 69 76 61 74 65 A3 1C 02 01 00 02 01 00 02 01 00 30 11 30 0F 06 08 2B 06 "
              "01 02 01 01 06 00 04 03 6C 61 62");
}

TEST(SnmpCodec, ValueItemsByTag)
{
    // The INTEGER rows sit on the edges where the length changes. -128 fits in the single byte 80,
    // while 128 needs 00 80, since 80 alone would read as negative; -129 needs FF 7F for the
    // opposite reason. For the unsigned tags a negative text wraps modulo 2^32: -5 becomes
    // 4294967291, sent as 00 FF FF FF FB.
    const struct {
        // Text that does not suit its tag still encodes. As an INTEGER abc goes out as 0, a NULL
        // drops its text, an Opaque that is not hexadecimal goes out byte for byte, and so does
        // the value under tag 99 hex.
        const char* value;
        std::uint8_t tag;
        // The whole item with tag and length. In the OID rows each sub-identifier is split into
        // groups of 7 bits, the high bit marking that more follow: 311 is 2*128+55, so 82 37. The
        // first two arcs share one sub-identifier, so 2.999 is 2*40+999 = 1079 = 8*128+55, giving
        // 88 37.
        const char* item;
    } rows[] = {
        {"lab", 0x00, "04 03 6C 61 62"}, // unset tag goes out as an OCTET STRING
        {"\xC3\xA9\xFF", 0x04, "04 03 C3 A9 FF"},
        // INTEGER in its shortest two's complement.
        {"-5", 0x02, "02 01 FB"},
        {"-1", 0x02, "02 01 FF"},
        {"-128", 0x02, "02 01 80"},
        {"-129", 0x02, "02 02 FF 7F"},
        {"128", 0x02, "02 02 00 80"},
        {"2147483647", 0x02, "02 04 7F FF FF FF"},
        {"-2147483648", 0x02, "02 04 80 00 00 00"},
        {"0", 0x02, "02 01 00"},
        {"abc", 0x02, "02 01 00"},
        {"ignored", 0x05, "05 00"},
        {"1.3.6.1.4.1.311", 0x06, "06 07 2B 06 01 04 01 82 37"},
        {"2.999.1", 0x06, "06 03 88 37 01"},
        {"10.0.0.1", 0x40, "40 04 0A 00 00 01"},
        // Counter32, Gauge32 and TimeTicks: unsigned 32-bit, with the 00 a set top bit needs.
        {"200", 0x41, "41 02 00 C8"},
        {"0", 0x41, "41 01 00"},
        {"2147483647", 0x42, "42 04 7F FF FF FF"},
        {"2147483648", 0x42, "42 05 00 80 00 00 00"},
        {"4294967295", 0x43, "43 05 00 FF FF FF FF"},
        {"-5", 0x42, "42 05 00 FF FF FF FB"},
        {"65535", 0x43, "43 03 00 FF FF"},
        {"9F 78 04", 0x44, "44 03 9F 78 04"}, // Opaque from its hexadecimal text
        {"raw", 0x44, "44 03 72 61 77"},
        {"x", 0x99, "99 01 78"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(lastValueItem(oneValueMessage(0, r.value, r.tag), r.item), r.item) << r.value;

    // All of them in one message, in order, each under its own OID.
    TIdSNMP client;
    std::string bindings;
    int n = 0;
    for (const auto& r : rows) {
        // The counter is raised before use, so the last arcs run from 1 upwards and differ for
        // each row. A value that moved to a neighbouring binding would show up under the wrong
        // OID.
        const std::string oid = "1.3.6.1.4.1.9." + std::to_string(++n);
        client.requestMsg.addBinding(oid, r.value, r.tag);
        bindings += binding(oid, hexBytes(r.item));
    }
    const std::string message = client.requestMsg.encode();
    // 25 bindings of at least 13 bytes each make more than 255 bytes, so the list length needs the
    // long form with two length bytes. The single-value messages above do not reach that case.
    const std::string list = berWrap(bindings, 0x30);
    // This must hold before the subtraction below, which would wrap on a shorter message. It is
    // strictly greater because version, community and PDU header come before the list.
    ASSERT_GT(message.size(), list.size());
    EXPECT_EQ(toHex(message.substr(message.size() - list.size())), toHex(list));
}

TEST(SnmpCodec, BindingsAndRecordDefaults)
{
    TIdSNMP client;
    client.Host = "10.0.0.9";
    client.setCommunity("ops");
    TSNMPInfo& msg = client.requestMsg;
    // A reset record is not blank: it carries the Host and community of its client and the port of
    // its role, 161 for requests and 162 for traps.
    msg.reset();
    EXPECT_EQ(msg.community, "ops");
    EXPECT_EQ(msg.host, "10.0.0.9");
    EXPECT_EQ(msg.port, 161);
    client.trapMsg.reset();
    EXPECT_EQ(client.trapMsg.port, 162);

    // Values added ahead of their OIDs are paired up by the next binding, and padded for encoding.
    msg.valueList.push_back({"early", 0x04});
    // One value is waiting without an OID, so this OID becomes entry 0 and stands opposite early.
    // The value first lands at index 1, where it has no OID until the next one is pushed.
    msg.addBinding("1.3.6.1.2.1.1.1.0", "first", 0x04);
    EXPECT_EQ(msg.valueCount(), 2);
    EXPECT_EQ(msg.valueAt(0), "early");
    msg.oidList.push_back("1.3.6.1.2.1.1.2.0");
    msg.oidList.push_back("1.3.6.1.2.1.1.3.0");
    // There are three OIDs against two values at this point. encode evens them out by adding an
    // entry with tag 0 to the record itself, so the call changes the record and not just its
    // output.
    msg.encode();
    EXPECT_EQ(msg.valueCount(), 3);
    EXPECT_EQ(msg.valueList[2].tag, 0);

    // An equal community changes nothing; a new one resets the record first.
    msg.pduType = 161;
    msg.setCommunity("ops");
    EXPECT_EQ(msg.pduType, 161);
    EXPECT_EQ(msg.oidList.size(), 3u);
    // The reset runs as part of the change, so the type falls back to 0 and the bindings go, while
    // the new community has to survive it.
    msg.setCommunity("other");
    EXPECT_EQ(msg.pduType, 0);
    EXPECT_TRUE(msg.oidList.empty());
    EXPECT_EQ(msg.community, "other");
}

// A record is parsed into again and again: each parse leaves exactly its own bindings, whatever
// the earlier ones were, and pairs values with OIDs as addBinding does.
TEST(SnmpCodec, RecordsParsedAgainHoldOnlyTheNewBindings)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.trapMsg;
    // 300 bytes do not fit a one-byte length, so this value travels with the long form 82 01 2C,
    // and the items around it need long lengths too.
    const std::string longText(300, 'x');
    const std::string three = binding("1.3.6.1.2.1.1.5.0", berWrap(longText, 0x04)) +
        binding("1.3.6.1.2.1.2.2.1.10.3", berWrap(berEncodeUnsigned(4000000000u), 0x41)) +
        binding("1.3.6.1.4.1.2021.4.5.0", berWrap(ipTextToBytes("10.0.0.5"), 0x40));
    const std::string one = binding("1.3.6.1.2.1.1.3.0", berWrap(berEncodeUnsigned(77), 0x43));
    // Each round goes from three bindings to one, and the next round goes back to three. Shrinking
    // and growing on the same record are both covered, so leftovers in either list would show.
    for (int round = 0; round < 3; ++round) {
        msg.reset();
        msg.parseTrap(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5), three));
        ASSERT_EQ(msg.oidList, (std::vector<std::string> {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.2.1.10.3",
                                                          "1.3.6.1.4.1.2021.4.5.0"}));
        ASSERT_EQ(msg.valueCount(), 3);
        EXPECT_EQ(msg.valueAt(0), longText);
        // 4000000000 lies above 2^31-1, so a Counter32 read as a signed number would come out
        // negative here.
        EXPECT_EQ(msg.valueAt(1), "4000000000");
        EXPECT_EQ(msg.valueList[2].tag, 0x40);
        EXPECT_EQ(msg.valueAt(2), "10.0.0.5");
        msg.reset();
        msg.parseTrap(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5), one));
        ASSERT_EQ(msg.oidList, std::vector<std::string> {"1.3.6.1.2.1.1.3.0"});
        ASSERT_EQ(msg.valueCount(), 1);
        EXPECT_EQ(msg.valueAt(0), "77");
        EXPECT_EQ(msg.valueList[0].tag, 0x43);
    }

    // Parsing onto a record that already holds an extra value pairs up like adding the bindings.
    TIdSNMP other;
    // Both records get the same start: cleared, then one value without an OID. One is then filled
    // by the parser and the other by addBinding, and the second serves as the expected result for
    // the first.
    for (TSNMPInfo* record : {&msg, &other.requestMsg}) {
        record->reset();
        record->valueList.push_back({"early", 0x04});
    }
    // There is no reset before this parse, since it would remove the extra value that the
    // comparison is about.
    msg.parseTrap(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5), three));
    other.requestMsg.addBinding("1.3.6.1.2.1.1.5.0", longText, 0x04);
    other.requestMsg.addBinding("1.3.6.1.2.1.2.2.1.10.3", "4000000000", 0x41);
    other.requestMsg.addBinding("1.3.6.1.4.1.2021.4.5.0", "10.0.0.5", 0x40);
    EXPECT_EQ(msg.oidList, other.requestMsg.oidList);
    ASSERT_EQ(msg.valueCount(), other.requestMsg.valueCount());
    for (int i = 0; i < msg.valueCount(); ++i) {
        EXPECT_EQ(msg.valueAt(i), other.requestMsg.valueAt(i)) << i;
        EXPECT_EQ(msg.valueList[i].tag, other.requestMsg.valueList[i].tag) << i;
    }
}

TEST(SnmpCodec, ClientCommunityReachesEveryRecord)
{
    TIdSNMP client;
    client.requestMsg.addBinding("1.3", "", 4);
    // public is the community a new client already has, so this call must leave the binding in
    // place.
    client.setCommunity("public");
    EXPECT_EQ(client.requestMsg.oidList.size(), 1u) << "same community: untouched";
    client.setCommunity("private");
    EXPECT_EQ(client.Community(), "private");
    // The request record held a binding, so its empty list shows that the change reset it. The
    // other two had none to lose, and for them the community is the telling check.
    for (TSNMPInfo* record : {&client.requestMsg, &client.responseMsg, &client.trapMsg}) {
        EXPECT_EQ(record->community, "private");
        EXPECT_TRUE(record->oidList.empty());
    }
}

TEST(SnmpCodec, ResponseWithErrorStatusAndNullValue)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    msg.parseResponse(hexBytes("30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 2A 02 01 02 02 01 01 30 0E 30 0C "
                               "06 08 2B 06 01 02 01 01 05 00 05 00"));
    EXPECT_EQ(msg.version, 0);
    EXPECT_EQ(msg.community, "public");
    EXPECT_EQ(msg.pduType, 162);
    EXPECT_EQ(msg.requestId, 42);
    // An error answer parses like any other, and its bindings are read as well. Callers have to
    // look at the error status themselves; the index counts bindings from 1, so 1 points at the
    // first.
    EXPECT_EQ(msg.errorStatus, 2);
    EXPECT_EQ(msg.errorIndex, 1);
    ASSERT_EQ(msg.valueCount(), 1);
    EXPECT_EQ(msg.oidList[0], "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(msg.valueAt(0), "");
    // A NULL reads as empty text, just as an empty OCTET STRING would. The tag is what tells the
    // two apart.
    EXPECT_EQ(msg.valueList[0].tag, 0x05);
}

TEST(SnmpCodec, ResponseIsParsedWhateverItsCommunityAndVersion)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    // The TimeTicks content is four bytes with the top bit set and no leading 00, unlike what the
    // encoder writes. It must still read as unsigned: FF FF FF FE is 4294967294, not -2.
    std::string bindings = binding("1.3.6.1.2.1.1.3.0", hexBytes("43 04 FF FF FF FE")) +
        binding("1.3.6.1.2.1.4.20.1.1.10.0.0.5", hexBytes("40 04 0A 00 00 05")) +
        binding("1.3.6.1.2.1.1.2.0", berWrap(oidTextToBytes("1.3.6.1.4.1.9.1.1"), 0x06));
    std::string pdu = hexBytes("02 01 07 02 01 00 02 01 00") + berWrap(bindings, 0x30);
    // The client's own community is still public and its records start at version 0. Parsing does
    // not filter on either; it overwrites both fields with what the message says.
    msg.parseResponse(berWrap(hexBytes("02 01 01") + berWrap("secret", 0x04) + berWrap(pdu, 0xA2), 0x30));
    EXPECT_EQ(msg.version, 1);
    EXPECT_EQ(msg.community, "secret");
    EXPECT_EQ(msg.requestId, 7);
    ASSERT_EQ(msg.valueCount(), 3);
    EXPECT_EQ(msg.valueAt(0), "4294967294");
    EXPECT_EQ(msg.valueAt(1), "10.0.0.5");
    EXPECT_EQ(msg.oidList[1], "1.3.6.1.2.1.4.20.1.1.10.0.0.5");
    EXPECT_EQ(msg.valueAt(2), "1.3.6.1.4.1.9.1.1");
    EXPECT_EQ(msg.valueList[2].tag, 0x06);
}

// A message cut short, or anything that is no SNMP message, is refused whole: no bindings.
TEST(SnmpCodec, CutAndForeignDatagramsAreRefused)
{
    const std::string full = hexBytes("30 28 02 01 00 04 06 70 75 62 6C 69 63 A2 1B 02 01 00 02 01 00 02 01 00 30 "
                                      "10 30 0E 06 08 2B 06 01 02 01 01 05 00 04 02 6E 6D");
    TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    // The cuts run from the empty string to the message without its last byte. No cut can pass,
    // because the outer length then promises more bytes than are there.
    for (std::size_t n = 0; n < full.size(); ++n) {
        msg.reset();
        // A binding is planted before each parse. Empty lists afterwards show that a refusal also
        // clears what the record held, so old values cannot be mistaken for an answer.
        msg.addBinding("1.3", "left over", 0x04);
        EXPECT_FALSE(msg.parseResponse(full.substr(0, n))) << n;
        EXPECT_EQ(msg.valueCount(), 0) << n;
        EXPECT_TRUE(msg.oidList.empty()) << n;
    }
    msg.reset();
    // The uncut message must parse, which shows that the refusals above come from the cutting and
    // not from some other fault in the bytes.
    EXPECT_TRUE(msg.parseResponse(full));
    ASSERT_EQ(msg.valueCount(), 1);
    EXPECT_EQ(msg.valueAt(0), "nm");

    msg.reset();
    EXPECT_FALSE(msg.parseResponse("GET / HTTP/1.0\r\n\r\n"));
    // One byte after the outer item is enough for a refusal: the outer length has to match the
    // datagram exactly, not merely fit into it.
    EXPECT_FALSE(msg.parseResponse(full + "x"));
    // A v1 trap is no response.
    EXPECT_FALSE(msg.parseResponse(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5), "")));
}

TEST(SnmpCodec, TrapFromAgentViaSourcePort)
{
    TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.host = "192.168.7.7"; // the datagram's source, as the transport writes it
    trap.port = 1025;
    std::string bindings = binding("1.3.6.1.2.1.2.2.1.1.3", hexBytes("02 01 03")) +
        binding("1.3.6.1.2.1.1.5.0", berWrap("edge-1", 0x04));
    // The time-stamp has five content bytes. The leading 00 keeps the number positive, so the
    // value still fits 32 bits and is accepted as 4294967294.
    EXPECT_TRUE(trap.parseTrap(trapBytes("not-public", "10.0.0.5", 2, 0, hexBytes("00 FF FF FF FE"), bindings)));
    // The agent address inside the trap replaces the datagram's source as host, while the port
    // stays the one the transport wrote. After a parse, host and port may therefore belong to
    // different machines.
    EXPECT_EQ(trap.host, "10.0.0.5");
    EXPECT_EQ(trap.port, 1025);
    EXPECT_EQ(trap.community, "not-public");
    EXPECT_EQ(trap.version, 0);
    EXPECT_EQ(trap.pduType, 164);
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.8072.2.3");
    EXPECT_EQ(trap.genericTrap, 2);
    EXPECT_EQ(trap.specificTrap, 0);
    EXPECT_EQ(trap.timeStamp, 4294967294u);
    ASSERT_EQ(trap.valueCount(), 2);
    EXPECT_EQ(trap.oidList[0], "1.3.6.1.2.1.2.2.1.1.3");
    EXPECT_EQ(trap.valueAt(0), "3");
    EXPECT_EQ(trap.valueAt(1), "edge-1");
}

// A v1 trap is taken only whole and well formed: every field of its layout present and of its size.
TEST(SnmpCodec, MalformedTrapsAreRefused)
{
    const std::string bindings = binding("1.3.6.1.2.1.1.5.0", berWrap("edge", 0x04));
    // Fields come in as complete items in hexadecimal, so a row can give one a wrong size or leave
    // it out with an empty string. The specific code and the bindings stay valid, which keeps each
    // built row down to a single fault.
    auto trapWith = [&](const std::string& agent, const std::string& generic, const std::string& timeStamp,
                        int version = 0) {
        const std::string pdu = berWrap(oidTextToBytes("1.3.6.1.4.1.8072.2.3"), 0x06) + hexBytes(agent) +
            hexBytes(generic) + hexBytes("02 01 01") + hexBytes(timeStamp) + berWrap(bindings, 0x30);
        return messageBytes(version, 0xA4, pdu);
    };
    const std::string address = "40 04 0A 00 00 05";
    // The two oversized numbers keep harmless low halves: 01 00 00 00 06 is 2^32+6 and 01 00 00 00
    // 00 is 2^32. Cut down to 32 bits they would pass as 6 and 0, so the parser has to judge the
    // size before it narrows the value.
    const struct {
        const char* what;
        std::string bytes;
        bool taken;
    } rows[] = {
        {"well formed", trapWith(address, "02 01 06", "43 01 05"), true},
        {"agent address of 5 bytes", trapWith("40 05 0A 00 00 05 01", "02 01 06", "43 01 05"), false},
        {"agent address of 16 bytes", trapWith("40 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01", "02 01 06", "43 01 05"),
         false},
        {"generic code beyond 32 bits", trapWith(address, "02 05 01 00 00 00 06", "43 01 05"), false},
        {"time-stamp beyond 32 bits", trapWith(address, "02 01 06", "43 05 01 00 00 00 00"), false},
        {"time-stamp missing", trapWith(address, "02 01 06", ""), false},
        {"version only", hexBytes("30 03 02 01 00"), false},
        {"nothing", std::string(), false},
        {"in a v2c message", trapWith(address, "02 01 06", "43 01 05", 1), false},
    };
    for (const auto& r : rows) {
        TIdSNMP client;
        TSNMPInfo& trap = client.trapMsg;
        trap.host = "192.0.2.9"; // the datagram's source
        EXPECT_EQ(trap.parseTrap(r.bytes), r.taken) << r.what;
        EXPECT_EQ(trap.valueCount(), r.taken ? 1 : 0) << r.what;
        // A refused trap leaves every field as it was.
        EXPECT_EQ(trap.host, r.taken ? "10.0.0.5" : "192.0.2.9") << r.what;
        EXPECT_EQ(trap.enterprise, r.taken ? "1.3.6.1.4.1.8072.2.3" : "") << r.what;
        // The first parse may have left a binding and a host behind, so the record is cleared
        // before the second entry point gives its verdict on the same bytes.
        trap.reset();
        EXPECT_EQ(trap.parseNotification(r.bytes), r.taken) << r.what;
    }
}

TEST(SnmpCodecV2c, GetBulkAndGetAreNetSnmpsBytes)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.requestMsg;
    msg.reset();
    // This call also selects version 1 and PDU type A5, which are not assigned anywhere else
    // before they are checked below. The counts match -Cn1 -Cr3 of the captured command: one
    // non-repeater and three repetitions.
    msg.setGetBulk(1, 3);
    // The request-id is copied from the capture, since the comparison covers the whole message and
    // any other number would change it.
    msg.requestId = 0x5BE0B6A1;
    msg.addBinding("1.3.6.1.2.1.1.3.0", "", ValueTag::Null);
    msg.addBinding("1.3.6.1.2.1.2.2.1.2", "", ValueTag::Null);
    EXPECT_EQ(msg.version, 1);
    EXPECT_EQ(msg.pduType, 0xA5);
    EXPECT_EQ(toHex(msg.encode()), netSnmpBulkGet);

    msg.reset();
    msg.version = SnmpVersion::V2c;
    msg.pduType = ValueTag::GetRequest;
    msg.requestId = 0x4013FC62;
    msg.addBinding("1.3.6.1.2.1.1.99.0", "", ValueTag::Null);
    msg.addBinding("1.3.6.1.2.1.1.5.1", "", ValueTag::Null);
    EXPECT_EQ(toHex(msg.encode()), netSnmpGetV2c);

    // Parsed back, the GetBulk gives its counts in the places of error-status and error-index.
    TSNMPInfo& back = client.responseMsg;
    // parseResponse is not limited to the Response tag. It also reads requests and notifications,
    // whose PDUs have the same layout, but not a v1 trap.
    back.parseResponse(hexBytes(netSnmpBulkGet));
    EXPECT_EQ(back.version, 1);
    EXPECT_EQ(back.pduType, 0xA5);
    EXPECT_EQ(back.requestId, 0x5BE0B6A1);
    EXPECT_EQ(back.errorStatus, 1);
    EXPECT_EQ(back.errorIndex, 3);
    EXPECT_EQ(back.oidList, (std::vector<std::string> {"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.2"}));
}

// Request-id, error-status and error-index go out whole in every version: GetBulk counts above 255,
// request-ids of any size.
TEST(SnmpCodecV2c, HeaderIntegersAreWholeInEveryVersion)
{
    // Each row sits where a shortened field would show. 300 is 01 2C and would turn into 44 if cut
    // to one byte, and 8388608 is 2^23, whose set top bit calls for a leading 00 and so for four
    // bytes instead of three.
    const struct {
        std::int32_t v;
        const char* item;
    } rows[] = {
        {0, "02 01 00"},
        {127, "02 01 7F"},
        {128, "02 02 00 80"},
        {300, "02 02 01 2C"},
        {-1, "02 01 FF"},
        {-129, "02 02 FF 7F"},
        {8388608, "02 04 00 80 00 00"},
        {2147483647, "02 04 7F FF FF FF"},
        {INT32_MIN, "02 04 80 00 00 00"},
    };
    for (const auto& r : rows) {
        for (int version : {1, 0}) {
            TIdSNMP client;
            TSNMPInfo& msg = client.requestMsg;
            msg.version = version;
            msg.pduType = 0xA2;
            msg.requestId = r.v;
            msg.errorStatus = r.v;
            msg.errorIndex = r.v;
            const std::string item = r.item;
            // The same item stands in all three header places, followed by 30 00, an empty binding
            // list. The message is built without the encoder under test, so it can serve both as
            // expected output and as parser input.
            const std::string bytes = messageBytes(version, 0xA2, hexBytes(item + " " + item + " " + item + " 30 00"));
            EXPECT_EQ(toHex(msg.encode()), toHex(bytes)) << r.v << " version " << version;
            TIdSNMP other;
            ASSERT_TRUE(other.responseMsg.parseResponse(bytes));
            EXPECT_EQ(other.responseMsg.requestId, r.v);
            EXPECT_EQ(other.responseMsg.errorIndex, r.v);
        }
    }
}

TEST(SnmpCodecV2c, NewValueItemsByTag)
{
    // Counter64 follows the rule of the 32-bit unsigned types: content is as short as possible,
    // with a 00 in front when the top bit is set. The largest value, 2^64-1, therefore takes nine
    // content bytes, while 5000000000 needs five.
    const struct {
        const char* value;
        std::uint8_t tag;
        const char* item;
    } rows[] = {
        {"5000000000", 0x46, "46 05 01 2A 05 F2 00"},
        {"18446744073709551615", 0x46, "46 09 00 FF FF FF FF FF FF FF FF"},
        {"0", 0x46, "46 01 00"},
        {"ignored", 0x80, "80 00"},
        {"", 0x81, "81 00"},
        {"", 0x82, "82 00"},
        // Unsigned 32-bit texts above the signed range go out as they read (they went out as 0).
        {"4000000000", 0x42, "42 05 00 EE 6B 28 00"},
        {"4294967295", 0x43, "43 05 00 FF FF FF FF"},
        {"2147483648", 0x41, "41 05 00 80 00 00 00"},
    };
    for (const auto& r : rows) {
        const std::string message = oneValueMessage(1, r.value, r.tag);
        EXPECT_EQ(lastValueItem(message, r.item), r.item) << r.value;
        // And the parse of the message gives the value back.
        TIdSNMP other;
        other.responseMsg.parseResponse(message);
        ASSERT_EQ(other.responseMsg.valueCount(), 1) << r.value;
        EXPECT_EQ(other.responseMsg.valueList[0].tag, r.tag);
        // Tags from 80 hex upwards here are the v2c exceptions. They carry no content, so a text
        // such as ignored is not sent and cannot come back; just the tag is compared for them.
        if (r.tag < 0x80) {
            EXPECT_EQ(other.responseMsg.valueAt(0), r.value);
        }
    }
}

TEST(SnmpCodecV2c, ResponsesWithExceptionsAndCounter64)
{
    // OIDs, tags and texts are parallel lists, one entry per binding. The tags are needed beside
    // the texts because the exceptions all read as empty text. Counter64 386 comes from the
    // content 01 82, which is 256+130.
    const struct {
        const char* hex;
        std::int32_t requestId;
        std::vector<std::string> oids;
        std::vector<std::uint8_t> tags;
        std::vector<std::string> texts;
    } rows[] = {
        {netSnmpExceptions, 0x4013FC62, {"1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.5.1"}, {0x80, 0x81}, {"", ""}},
        {netSnmpEndOfMibView, 0x32B5B656, {"1.3.6.1.6.3.99"}, {0x82}, {""}},
        {netSnmpCounter64, 0x65B5D957, {"1.3.6.1.2.1.31.1.1.1.6.1"}, {0x46}, {"386"}},
        {netSnmpBulkResponse, 0x5BE0B6A1,
         {"1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.2.2.1.2.1", "1.3.6.1.2.1.2.2.1.3.1", "1.3.6.1.2.1.2.2.1.4.1"},
         {0x04, 0x04, 0x02, 0x02},
         {"root", "lo", "24", "65536"}},
    };
    for (const auto& r : rows) {
        TIdSNMP client;
        TSNMPInfo& msg = client.responseMsg;
        const std::string bytes = hexBytes(r.hex);
        msg.parseResponse(bytes);
        EXPECT_TRUE(snmpMessageWellFormed(bytes)) << r.hex;
        EXPECT_EQ(msg.version, 1);
        EXPECT_EQ(msg.pduType, 0xA2);
        EXPECT_EQ(msg.requestId, r.requestId);
        EXPECT_EQ(msg.errorStatus, 0);
        EXPECT_EQ(msg.oidList, r.oids);
        // The sizes must agree before the loop, which indexes the parsed values by the length of
        // the expected list.
        ASSERT_EQ(msg.valueList.size(), r.tags.size());
        for (std::size_t i = 0; i < r.tags.size(); ++i) {
            EXPECT_EQ(msg.valueList[i].tag, r.tags[i]) << r.hex << " #" << i;
            EXPECT_EQ(msg.valueList[i].text, r.texts[i]) << r.hex << " #" << i;
        }
    }
}

TEST(SnmpCodecV2c, ErrorStatusNames)
{
    const char* const names[] = {
        "noError", "tooBig", "noSuchName", "badValue", "readOnly", "genErr", "noAccess", "wrongType",
        "wrongLength", "wrongEncoding", "wrongValue", "noCreation", "inconsistentValue", "resourceUnavailable",
        "commitFailed", "undoFailed", "authorizationError", "notWritable", "inconsistentName",
    };
    // The position in the array is the status code: 0 to 5 are the codes v1 already had, and 6 to
    // 18 came with v2c. Codes just outside both ends give an empty name.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(errorStatusName(i), names[i]) << i;
    EXPECT_EQ(errorStatusName(19), "");
    EXPECT_EQ(errorStatusName(-1), "");
}

// The strict check takes every message real peers send and refuses each malformed one, and the parsers
// refuse it whole: no binding of it is read.
TEST(SnmpCodecV2c, MalformedMessagesAreRefused)
{
    // Request-id, error-status 0 and error-index 0, in the order a v2c PDU starts with. They are
    // valid, so a refused row fails because of something else in it.
    const std::string header = "02 04 24 FB F8 E1 02 01 00 02 01 00";
    auto v2 = [&](std::uint8_t pdu, const std::string& bindings) {
        return messageBytes(1, pdu, hexBytes(header) + berWrap(bindings, 0x30));
    };
    // The two bindings every notification starts with, and a notification of further bindings.
    const std::string upTime = binding("1.3.6.1.2.1.1.3.0", hexBytes("43 01 07"));
    const std::string trapOid = binding("1.3.6.1.6.3.1.1.4.1.0", berWrap(oidTextToBytes("1.3.6.1.6.3.1.1.5.3"), 0x06));
    const std::string oid = "06 03 2B 06 01 ";
    const std::string name = binding("1.3.6.1.2.1.1.5.0", berWrap("edge", 0x04));
    // Several rows sit just past a limit. 01 followed by eight zero bytes is 2^64, one more than a
    // Counter64 holds; 00 FF FF FF FF is fine as a Gauge32 but too large for a signed INTEGER; and
    // an OID ending in 81 still has the bit set that announces another byte.
    const struct {
        const char* what;
        std::string bytes;
        bool leadOnly = false; // a well-formed message; only a notification's leading bindings are wrong
    } rows[] = {
        {"Counter64 of 10 content bytes", v2(0xA2, hexBytes("30 11 " + oid + "46 0A 00 00 00 00 00 00 00 00 00 01"))},
        {"Counter64 beyond 64 bits", v2(0xA2, hexBytes("30 10 " + oid + "46 09 01 00 00 00 00 00 00 00 00"))},
        {"Gauge32 of 2^32", v2(0xA2, hexBytes("30 0C " + oid + "42 05 01 00 00 00 00"))},
        {"INTEGER beyond 32 bits", v2(0xA2, hexBytes("30 0C " + oid + "02 05 00 FF FF FF FF"))},
        {"IpAddress of 5 bytes", v2(0xA2, hexBytes("30 0C " + oid + "40 05 0A 00 00 01 02"))},
        {"OID ending inside a sub-identifier", v2(0xA2, hexBytes("30 09 06 03 2B 06 81 05 00"))},
        {"length of five length bytes", v2(0xA2, hexBytes("30 0D " + oid + "04 85 00 00 00 00 01 61"))},
        {"unknown exception", v2(0xA2, hexBytes("30 07 " + oid + "83 00"))},
        {"exception with content", v2(0xA2, hexBytes("30 08 " + oid + "82 01 00"))},
        {"value past the end", v2(0xA2, hexBytes("30 09 " + oid + "04 05 61 62"))},
        {"inform cut short", v2(0xA6, upTime + trapOid + hexBytes("30 09 " + oid + "04 04 61 62 63 64")).substr(0, 60)},
        {"trap cut short", v2(0xA7, upTime + trapOid + hexBytes("30 09 " + oid + "04 04 61 62 63 64")).substr(0, 60)},
        {"GetBulk in a v1 message", messageBytes(0, 0xA5, hexBytes(header + " 30 07 " + oid + "05 00"))},
        {"trailing bytes", v2(0xA2, hexBytes("30 07 " + oid + "05 00")) + hexBytes("00")},
        {"version 3", messageBytes(3, 0xA2, hexBytes(header + " 30 07 " + oid + "05 00"))},
        {"indefinite length", hexBytes("30 80") + v2(0xA2, hexBytes("30 07 " + oid + "05 00")).substr(2)},
        {"binding without value", v2(0xA7, upTime + trapOid + hexBytes("30 05 " + oid))},
        {"unknown PDU", v2(0xA9, hexBytes("30 07 " + oid + "05 00"))},
        // Notifications: the faults agents were seen to send.
        {"trap with a type no SNMP version defines", v2(0xA7, upTime + trapOid + hexBytes("30 08 " + oid + "47 01 00"))},
        {"inform with a 16-byte IpAddress",
         v2(0xA6, upTime + trapOid + hexBytes("30 18 " + oid + "40 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01"))},
        {"trap without snmpTrapOID.0", v2(0xA7, upTime + name), true},
        {"inform without snmpTrapOID.0", v2(0xA6, upTime + name), true},
        {"inform without sysUpTime.0", v2(0xA6, trapOid + name), true},
        {"inform with the two swapped", v2(0xA6, trapOid + upTime + name), true},
        {"inform with sysUpTime.0 not TimeTicks", v2(0xA6, binding("1.3.6.1.2.1.1.3.0", hexBytes("02 01 07")) + trapOid), true},
        {"trap with no binding at all, without sysUpTime.0", v2(0xA7, ""), true},
    };
    for (const auto& r : rows) {
        // The flag doubles as the expected result: rows marked with it pass the general check, and
        // the others fail it. The notification check on the next line must refuse both kinds.
        EXPECT_EQ(snmpMessageWellFormed(r.bytes), r.leadOnly) << r.what;
        EXPECT_FALSE(snmpNotificationWellFormed(r.bytes)) << r.what;
        TIdSNMP client;
        TSNMPInfo& msg = client.responseMsg;
        // Rows whose fault lies in the leading bindings are sound messages for parseResponse, so
        // its refusal is expected for the remaining rows only.
        if (!r.leadOnly) {
            EXPECT_FALSE(msg.parseResponse(r.bytes)) << r.what;
            EXPECT_EQ(msg.valueCount(), 0) << r.what;
        }
        // A notification that is not well formed is refused whole and never acknowledged.
        TSNMPInfo& trap = client.trapMsg;
        trap.reset();
        EXPECT_FALSE(trap.parseNotification(r.bytes)) << r.what;
        EXPECT_EQ(trap.valueCount(), 0) << r.what;
        // An empty string means that there is nothing to send back, so a sender has to test for
        // it.
        EXPECT_EQ(informAcknowledgement(r.bytes), "") << r.what;
    }
    // Every message the real peers sent is well formed, v1 ones included.
    for (const char* hex : {netSnmpBulkGet, netSnmpBulkResponse, netSnmpGetV2c, netSnmpExceptions, netSnmpEndOfMibView,
                            netSnmpCounter64, netSnmpV2Trap, netSnmpInform, getSysName})
        EXPECT_TRUE(snmpMessageWellFormed(hexBytes(hex))) << hex;
    // The v1 trap layout differs from that of the other PDUs, so the strict check has to know it
    // as a case of its own.
    EXPECT_TRUE(snmpMessageWellFormed(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5),
                                                binding("1.3.6.1.2.1.1.5.0", berWrap("edge", 0x04)))));
    // Every cut of a real message is refused and parses without failing.
    const std::string inform = hexBytes(netSnmpInform);
    for (std::size_t n = 0; n < inform.size(); ++n) {
        TIdSNMP client;
        EXPECT_FALSE(snmpMessageWellFormed(inform.substr(0, n))) << n;
        // The tag is looked at only if the parse succeeded. What must not happen is that a cut
        // message is taken as an inform, since an inform calls for an answer.
        EXPECT_FALSE(client.trapMsg.parseNotification(inform.substr(0, n)) && snmpPduTag(inform.substr(0, n)) == 0xA6) << n;
        EXPECT_EQ(informAcknowledgement(inform.substr(0, n)), "") << n;
    }
}

TEST(SnmpCodecV2c, NotificationsReadAsV1Traps)
{
    TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.host = "10.0.0.9"; // the datagram's source, as the transport writes it
    trap.port = 40000;
    ASSERT_TRUE(trap.parseNotification(hexBytes(netSnmpV2Trap)));
    EXPECT_EQ(trap.version, 1);
    EXPECT_EQ(trap.community, "public");
    EXPECT_EQ(trap.pduType, 0xA7);
    EXPECT_EQ(trap.requestId, 0x5C870511);
    // The name linkDown, 1.3.6.1.6.3.1.1.5.3, is split at its last arc. What stands before it
    // becomes the enterprise, and the generic code is the arc less one, as v1 counts from 0: 3
    // becomes 2. The specific code stays 0.
    EXPECT_EQ(trap.enterprise, "1.3.6.1.6.3.1.1.5");
    EXPECT_EQ(trap.genericTrap, 2);
    EXPECT_EQ(trap.specificTrap, 0);
    EXPECT_EQ(trap.timeStamp, 12345u);
    // A v2c notification has no agent address field, so the datagram's source remains the host,
    // whereas a v1 trap would overwrite it.
    EXPECT_EQ(trap.host, "10.0.0.9");
    EXPECT_EQ(trap.port, 40000);
    // The notification has three bindings. The first two, sysUpTime.0 and snmpTrapOID.0, are taken
    // out into the time-stamp and trap codes, so the list starts with the third.
    EXPECT_EQ(trap.oidList, std::vector<std::string> {"1.3.6.1.2.1.2.2.1.1.2"});
    ASSERT_EQ(trap.valueCount(), 1);
    EXPECT_EQ(trap.valueAt(0), "2");
    EXPECT_EQ(trap.valueList[0].tag, 0x02);

    // The record is reused: the inform leaves only its own binding.
    trap.reset();
    trap.host = "10.0.0.9";
    ASSERT_TRUE(trap.parseNotification(hexBytes(netSnmpInform)));
    EXPECT_EQ(trap.pduType, 0xA6);
    EXPECT_EQ(trap.requestId, 0x24FBF8E1);
    // For a name outside the standard traps, the last arc becomes the specific code and the
    // generic code is 6. A zero just before that arc is dropped as well: 1.3.6.1.4.1.8072.2.3.0.1
    // gives enterprise 1.3.6.1.4.1.8072.2.3 and code 1.
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.8072.2.3");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 1);
    EXPECT_EQ(trap.timeStamp, 4000000000u);
    EXPECT_EQ(trap.oidList, std::vector<std::string> {"1.3.6.1.4.1.8072.2.3.2.1"});
    ASSERT_EQ(trap.valueCount(), 1);
    EXPECT_EQ(trap.valueAt(0), "7");

    // A v1 trap is read as parseTrap reads it; anything that is no notification is refused.
    const std::string v1 = trapBytes("public", "10.0.0.5", 6, 17, berEncodeUnsigned(99),
                                     binding("1.3.6.1.2.1.1.5.0", berWrap("edge", 0x04)));
    // Two separate clients read the same bytes, one through each entry point, so neither result
    // can be a leftover of the other.
    TIdSNMP a;
    TIdSNMP b;
    EXPECT_TRUE(a.trapMsg.parseNotification(v1));
    EXPECT_TRUE(b.trapMsg.parseTrap(v1));
    EXPECT_EQ(a.trapMsg.host, "10.0.0.5");
    EXPECT_EQ(a.trapMsg.enterprise, b.trapMsg.enterprise);
    EXPECT_EQ(a.trapMsg.specificTrap, 17);
    EXPECT_EQ(a.trapMsg.timeStamp, 99u);
    EXPECT_EQ(a.trapMsg.pduType, 0xA4);
    EXPECT_EQ(a.trapMsg.oidList, b.trapMsg.oidList);
    for (const std::string& bytes : {std::string("GET / HTTP/1.0\r\n\r\n"), std::string(), std::string(getSysName),
                                     hexBytes(netSnmpBulkResponse)}) {
        TIdSNMP c;
        EXPECT_FALSE(c.trapMsg.parseNotification(bytes));
        EXPECT_FALSE(c.trapMsg.parseTrap(bytes));
    }

    // An enterprise-specific notification whose last arc is above 2^31-1 keeps it.
    const std::string big = messageBytes(
        1, 0xA7, hexBytes("02 01 05 02 01 00 02 01 00") +
                     berWrap(binding("1.3.6.1.2.1.1.3.0", hexBytes("43 05 00 EE 6B 28 00")) +
                                 binding("1.3.6.1.6.3.1.1.4.1.0",
                                         berWrap(oidTextToBytes("1.3.6.1.4.1.8072.2.3.0.4294967295"), 0x06)),
                             0x30));
    trap.reset();
    ASSERT_TRUE(trap.parseNotification(big));
    EXPECT_EQ(trap.genericTrap, 6);
    // 4294967295 is 2^32-1, the largest sub-identifier. Narrowed to a signed 32-bit number it
    // would read as -1, so the field must not lose the upper range.
    EXPECT_EQ(trap.specificTrap, 4294967295);
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.8072.2.3");
    EXPECT_EQ(trap.timeStamp, 4000000000u);
}

TEST(SnmpCodecV2c, InformIsAcknowledgedWithItsRequestIdAndBindings)
{
    // Net-SNMP's inform: the answer is the same message under the Response tag.
    std::string expected = hexBytes(netSnmpInform);
    // Byte 13 is the PDU tag: the outer header takes 2 bytes, the version 3 and the community 8.
    // Request-id and bindings are repeated and the error fields are 0 already, so no length or
    // other byte changes.
    expected[13] = static_cast<char>(0xA2);
    EXPECT_EQ(toHex(informAcknowledgement(hexBytes(netSnmpInform))), toHex(expected));

    // Error fields other than 0 in the inform go back as 0; a long binding list keeps its bytes.
    const std::string bindings = berWrap(binding("1.3.6.1.2.1.1.3.0", hexBytes("43 01 07")) +
                                             binding("1.3.6.1.6.3.1.1.4.1.0", berWrap(oidTextToBytes("1.3.6.1.6.3.1.1.5.1"), 0x06)) +
                                             binding("1.3.6.1.2.1.1.1.0", berWrap(std::string(200, 'd'), 0x04)),
                                         0x30);
    // The inform carries request-id 300, error-status 5 and error-index 2. The answer must keep
    // 300 and set the other two to 0. The 200-byte value pushes the lengths around it into the
    // long form, and the binding list still has to return byte for byte.
    const std::string inform = messageBytes(1, 0xA6, hexBytes("02 02 01 2C 02 01 05 02 01 02") + bindings);
    const std::string answer = informAcknowledgement(inform);
    EXPECT_EQ(toHex(answer), toHex(messageBytes(1, 0xA2, hexBytes("02 02 01 2C 02 01 00 02 01 00") + bindings)));
    TIdSNMP client;
    client.responseMsg.parseResponse(answer);
    EXPECT_EQ(client.responseMsg.requestId, 300);
    // All three bindings are counted, because parseResponse leaves the uptime and the trap name in
    // the list, where parseNotification would take them out.
    EXPECT_EQ(client.responseMsg.valueCount(), 3);

    // Only an inform is acknowledged.
    EXPECT_EQ(informAcknowledgement(hexBytes(netSnmpV2Trap)), "");
    EXPECT_EQ(informAcknowledgement(hexBytes(netSnmpExceptions)), "");
    EXPECT_EQ(informAcknowledgement(""), "");
}

// The notifications and the acknowledgement, built from their fields, are the bytes Net-SNMP sends.
TEST(SnmpCodecV2c, NotificationsAndAcknowledgementEncodeAsNetSnmps)
{
    const struct {
        // A null entry stands for the acknowledgement, which has no capture of its own and is made
        // from the captured inform when the row is run.
        const char* hex;
        std::uint8_t pdu;
        std::int32_t requestId;
    } rows[] = {
        {netSnmpV2Trap, 0xA7, 0x5C870511},
        {netSnmpInform, 0xA6, 0x24FBF8E1},
        {nullptr, 0xA2, 0x24FBF8E1}, // the inform's acknowledgement
    };
    for (const auto& r : rows) {
        const std::string expected = r.hex ? hexBytes(r.hex) : informAcknowledgement(hexBytes(netSnmpInform));
        // The fields and bindings as parsed, then encoded again.
        TIdSNMP parsed;
        // parseResponse is used for notifications too, since it keeps the two leading bindings.
        // Without them the message could not be rebuilt in full.
        parsed.responseMsg.parseResponse(expected);
        TIdSNMP client;
        TSNMPInfo& msg = client.requestMsg;
        msg.version = SnmpVersion::V2c;
        msg.pduType = r.pdu;
        // Type and request-id come from the row, not from the parsed record, so a parser that
        // misread them could not hide it by handing the same wrong number to the encoder.
        msg.requestId = r.requestId;
        for (int i = 0; i < parsed.responseMsg.valueCount(); ++i)
            msg.addBinding(parsed.responseMsg.oidList[i], parsed.responseMsg.valueAt(i), parsed.responseMsg.valueList[i].tag);
        // The PDU type is converted to int for the failure message, as a stream would print the
        // 8-bit value as a character.
        EXPECT_EQ(toHex(msg.encode()), toHex(expected)) << int(r.pdu);
    }
}
