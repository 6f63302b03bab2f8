#include "protocol/Ber.h"
#include "protocol/TIdSNMP.h"
#include "protocol/TSNMPInfo.h"
#include "support/HexBytes.h"

#include <gtest/gtest.h>

using vireo::test::hexBytes;
using vireo::test::toHex;

namespace {

const char* const getSysName =
    "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 02 01 01 "
    "05 00 04 00";

// A trap message built from its parts: enterprise, agent address, codes, time-stamp and bindings.
std::string trapBytes(const std::string& community, const std::string& agent, int generic, int specific,
                      const std::string& timeTicksContent, const std::string& bindings)
{
    std::string pdu = berWrap(oidTextToBytes("1.3.6.1.4.1.8072.2.3"), 0x06) + berWrap(ipTextToBytes(agent), 0x40) +
        berWrap(berEncodeSigned(generic), 0x02) + berWrap(berEncodeSigned(specific), 0x02) +
        berWrap(timeTicksContent, 0x43) + berWrap(bindings, 0x30);
    return berWrap(hexBytes("02 01 00") + berWrap(community, 0x04) + berWrap(pdu, 0xA4), 0x30);
}

std::string binding(const std::string& oid, const std::string& valueItem)
{
    return berWrap(berWrap(oidTextToBytes(oid), 0x06) + valueItem, 0x30);
}

} // namespace

TEST(SnmpCodec, GetRequestIsTheFortyByteMessage)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.requestMsg;
    msg.addBinding("1.3.6.1.2.1.1.5.0", "", 0x04);
    msg.pduType = 160;
    EXPECT_EQ(toHex(msg.encode()), getSysName);
}

TEST(SnmpCodec, SetRequestCarriesTheValueUnderItsTag)
{
    TIdSNMP client;
    client.setCommunity("private");
    TSNMPInfo& msg = client.requestMsg;
    msg.addBinding("1.3.6.1.2.1.1.6.0", "lab", 0x04);
    msg.pduType = 163;
    EXPECT_EQ(toHex(msg.encode()),
              "30 2A 02 01 00 04 07 70 72 69 76 61 74 65 A3 1C 02 01 00 02 01 00 02 01 00 30 11 30 0F 06 08 2B 06 "
              "01 02 01 01 06 00 04 03 6C 61 62");
}

TEST(SnmpCodec, ValueItemsByTag)
{
    const struct {
        const char* value;
        std::uint8_t tag;
        const char* item;
    } rows[] = {
        {"lab", 0x00, "04 03 6C 61 62"}, // unset tag goes out as an OCTET STRING
        {"-5", 0x02, "02 04 FF FF FF FB"},
        {"0", 0x02, "02 01 00"},
        {"abc", 0x02, "02 01 00"},
        {"ignored", 0x05, "05 00"},
        {"1.3.6.1.4.1.311", 0x06, "06 07 2B 06 01 04 01 82 37"},
        {"10.0.0.1", 0x40, "40 04 0A 00 00 01"},
        {"200", 0x41, "41 02 00 C8"},
        {"-5", 0x42, "42 05 00 FF FF FF FB"},
        {"65535", 0x43, "43 03 00 FF FF"},
        {"raw", 0x44, "44 03 72 61 77"},
        {"x", 0x99, "99 01 78"},
    };
    for (const auto& r : rows) {
        TIdSNMP client;
        client.requestMsg.addBinding("1.3", r.value, r.tag);
        std::string message = client.requestMsg.encode();
        std::string item = hexBytes(r.item);
        ASSERT_GE(message.size(), item.size());
        EXPECT_EQ(toHex(message.substr(message.size() - item.size())), r.item) << r.value;
    }

    // All of them in one message, in order, each under its own OID.
    TIdSNMP client;
    std::string bindings;
    int n = 0;
    for (const auto& r : rows) {
        const std::string oid = "1.3.6.1.4.1.9." + std::to_string(++n);
        client.requestMsg.addBinding(oid, r.value, r.tag);
        bindings += binding(oid, hexBytes(r.item));
    }
    const std::string message = client.requestMsg.encode();
    const std::string list = berWrap(bindings, 0x30);
    ASSERT_GT(message.size(), list.size());
    EXPECT_EQ(toHex(message.substr(message.size() - list.size())), toHex(list));
}

TEST(SnmpCodec, BindingsAndRecordDefaults)
{
    TIdSNMP client;
    client.Host = "10.0.0.9";
    client.setCommunity("ops");
    TSNMPInfo& msg = client.requestMsg;
    msg.reset();
    EXPECT_EQ(msg.community, "ops");
    EXPECT_EQ(msg.host, "10.0.0.9");
    EXPECT_EQ(msg.port, 161);
    client.trapMsg.reset();
    EXPECT_EQ(client.trapMsg.port, 162);

    // Values added ahead of their OIDs are paired up by the next binding, and padded for encoding.
    msg.valueList.push_back({"early", 0x04});
    msg.addBinding("1.3.6.1.2.1.1.1.0", "first", 0x04);
    EXPECT_EQ(msg.valueCount(), 2);
    EXPECT_EQ(msg.valueAt(0), "early");
    msg.oidList.push_back("1.3.6.1.2.1.1.2.0");
    msg.oidList.push_back("1.3.6.1.2.1.1.3.0");
    msg.encode();
    EXPECT_EQ(msg.valueCount(), 3);
    EXPECT_EQ(msg.valueList[2].tag, 0);

    // An equal community changes nothing; a new one resets the record first.
    msg.pduType = 161;
    msg.setCommunity("ops");
    EXPECT_EQ(msg.pduType, 161);
    EXPECT_EQ(msg.oidList.size(), 3u);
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
    const std::string longText(300, 'x');
    const std::string three = binding("1.3.6.1.2.1.1.5.0", berWrap(longText, 0x04)) +
        binding("1.3.6.1.2.1.2.2.1.10.3", berWrap(berEncodeUnsigned(4000000000u), 0x41)) +
        binding("1.3.6.1.4.1.2021.4.5.0", berWrap(ipTextToBytes("10.0.0.5"), 0x40));
    const std::string one = binding("1.3.6.1.2.1.1.3.0", berWrap(berEncodeUnsigned(77), 0x43));
    for (int round = 0; round < 3; ++round) {
        msg.reset();
        msg.parseTrap(trapBytes("public", "10.0.0.5", 6, 1, berEncodeUnsigned(5), three));
        ASSERT_EQ(msg.oidList, (std::vector<std::string> {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.2.2.1.10.3",
                                                          "1.3.6.1.4.1.2021.4.5.0"}));
        ASSERT_EQ(msg.valueCount(), 3);
        EXPECT_EQ(msg.valueAt(0), longText);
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
    for (TSNMPInfo* record : {&msg, &other.requestMsg}) {
        record->reset();
        record->valueList.push_back({"early", 0x04});
    }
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
    client.setCommunity("public");
    EXPECT_EQ(client.requestMsg.oidList.size(), 1u) << "same community: untouched";
    client.setCommunity("private");
    EXPECT_EQ(client.Community(), "private");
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
    EXPECT_EQ(msg.errorStatus, 2);
    EXPECT_EQ(msg.errorIndex, 1);
    ASSERT_EQ(msg.valueCount(), 1);
    EXPECT_EQ(msg.oidList[0], "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(msg.valueAt(0), "");
    EXPECT_EQ(msg.valueList[0].tag, 0x05);
}

TEST(SnmpCodec, ResponseIsParsedWhateverItsCommunityAndVersion)
{
    TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    std::string bindings = binding("1.3.6.1.2.1.1.3.0", hexBytes("43 04 FF FF FF FE")) +
        binding("1.3.6.1.2.1.4.20.1.1.10.0.0.5", hexBytes("40 04 0A 00 00 05")) +
        binding("1.3.6.1.2.1.1.2.0", berWrap(oidTextToBytes("1.3.6.1.4.1.9.1.1"), 0x06));
    std::string pdu = hexBytes("02 01 07 02 01 00 02 01 00") + berWrap(bindings, 0x30);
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

TEST(SnmpCodec, TruncatedAndForeignDatagramsParseWithoutFailing)
{
    std::string full = hexBytes("30 26 02 01 00 04 06 70 75 62 6C 69 63 A2 19 02 01 00 02 01 00 02 01 00 30 0E 30 "
                                "0C 06 08 2B 06 01 02 01 01 05 00 04 02 6E 6D");
    full[1] = 0x28;
    // Every prefix of a response parses (items cut short read as empty texts) and ends.
    for (std::size_t n = 0; n <= full.size(); ++n) {
        TIdSNMP client;
        client.responseMsg.parseResponse(full.substr(0, n));
        EXPECT_EQ(client.responseMsg.oidList.size(), client.responseMsg.valueList.size());
        EXPECT_LE(client.responseMsg.valueCount(), 3);
    }
    TIdSNMP client;
    TSNMPInfo& msg = client.responseMsg;
    msg.parseResponse(full.substr(0, full.size() - 1));
    ASSERT_EQ(msg.valueCount(), 1);
    EXPECT_EQ(msg.oidList[0], "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(msg.valueAt(0), "");
    EXPECT_EQ(msg.valueList[0].tag, 0x04);

    msg.reset();
    msg.parseResponse(full);
    ASSERT_EQ(msg.valueCount(), 1);
    EXPECT_EQ(msg.valueAt(0), "nm");

    msg.reset();
    msg.parseResponse("GET / HTTP/1.0\r\n\r\n");
    EXPECT_EQ(msg.pduType, 0);
    EXPECT_EQ(msg.errorStatus, 0);
}

TEST(SnmpCodec, TrapFromAgentViaSourcePort)
{
    TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.host = "192.168.7.7"; // the datagram's source, as the transport writes it
    trap.port = 1025;
    std::string bindings = binding("1.3.6.1.2.1.2.2.1.1.3", hexBytes("02 01 03")) +
        binding("1.3.6.1.2.1.1.5.0", berWrap("edge-1", 0x04));
    EXPECT_TRUE(trap.parseTrap(trapBytes("not-public", "10.0.0.5", 2, 0, hexBytes("00 FF FF FF FE"), bindings)));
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

TEST(SnmpCodec, TrapDefaultsForMissingParts)
{
    TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    EXPECT_TRUE(trap.parseTrap(hexBytes("30 03 02 01 01")));
    EXPECT_EQ(trap.version, 1);
    EXPECT_EQ(trap.pduType, 164);
    EXPECT_EQ(trap.timeStamp, 0u);
    EXPECT_EQ(trap.valueCount(), 0);
    EXPECT_TRUE(trap.parseTrap(""));
}
