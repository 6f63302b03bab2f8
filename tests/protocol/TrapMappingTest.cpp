/*
 * Checks how a notification's bindings become the fields of an SNMPv1 trap, from table rows
 * written as readable text. A helper encodes each binding to content bytes, offers them one by one
 * to a V1TrapMapping and then has the mapping fill the record, passing the sender's address as the
 * fallback agent. A binding that the mapping takes disappears from the list; one it declines must
 * come back in its original order. Two further tests cover a record used again and a time-stamp
 * given as raw bytes.
 */
#include "protocol/TrapMapping.h"

#include "protocol/Ber.h"

#include <gtest/gtest.h>

namespace {

// The tag is independent of the OID, so a row can give a well-known OID a value of the wrong type
// and check that the mapping declines it.
struct Binding {
    std::string oid;
    std::uint8_t tag;
    std::string text;
};

const Binding upTime {"1.3.6.1.2.1.1.3.0", 0x43, "12345"};
const Binding ifIndex {"1.3.6.1.2.1.2.2.1.1.2", 0x02, "2"};
const Binding sysName {"1.3.6.1.2.1.1.5.0", 0x04, "edge-1"};

Binding trapOid(const std::string& oid)
{
    return {"1.3.6.1.6.3.1.1.4.1.0", 0x06, oid};
}

// The value's content bytes, from its text as the reader renders it.
std::string content(const Binding& b)
{
    // The default branch passes the text through unchanged. A trap OID mistyped as 0x04 therefore
    // arrives as dotted characters, not as an encoded OID.
    switch (b.tag) {
    case 0x02:
        return berEncodeSigned(textToInt32(b.text));
    case 0x06:
        return oidTextToBytes(b.text);
    case 0x40:
        return ipTextToBytes(b.text);
    case 0x43:
        // Unsigned conversion is needed here: a row uses 4000000000, which a signed 32-bit integer
        // cannot hold.
        return berEncodeUnsigned(textToUInt32(b.text));
    default:
        return b.text;
    }
}

// Maps the bindings into `v1`; returns the OIDs of those that remain the trap's, in order.
std::vector<std::string> mapped(const std::vector<Binding>& bindings, std::string_view source, V1TrapParameters& v1)
{
    // Both lists are filled before the mapping sees any bytes, and index i ties them to the
    // bindings.
    std::vector<std::string> oids;
    std::vector<std::string> values;
    for (const Binding& b : bindings) {
        oids.push_back(oidTextToBytes(b.oid));
        values.push_back(content(b));
    }
    // One mapping serves one notification. It remembers what it took, which is why a second
    // sysUpTime.0 is declined and kept.
    V1TrapMapping mapping;
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < bindings.size(); ++i)
        if (!mapping.take(oids[i], bindings[i].tag, values[i]))
            kept.push_back(bindings[i].oid);
    // This comes after the last take because bindings may arrive in any order, and the enterprise
    // can depend on two of them. It also runs for an empty list, which yields the defaults.
    mapping.fields(source, v1);
    return kept;
}

} // namespace

// The coexistence rules, one notification per row: the v1 fields it gives and the bindings it keeps.
TEST(TrapMapping, NotificationsGiveV1TrapFields)
{
    // Replaces the enterprise only for a standard trap. With an enterprise-specific trap OID it is
    // still taken from the list, but has no effect.
    const Binding enterpriseOf9 {"1.3.6.1.6.3.1.1.4.3.0", 0x06, "1.3.6.1.4.1.9"};
    const Binding trapAddress {"1.3.6.1.6.3.18.1.3.0", 0x40, "10.1.2.3"};
    const Binding trapCommunity {"1.3.6.1.6.3.18.1.4.0", 0x04, "public"};
    // Under 1.3.6.1.6.3.1.1.5, last arcs 1 to 6 give generic 0 to 5 and specific 0. Other trap
    // OIDs give generic 6 with the last arc as specific, and a zero just before that arc is
    // dropped from the enterprise: 8072.2.3.0.17 gives 8072.2.3 and 17, while 8072.2.3.1 gives
    // 8072.2.3 and 1.
    const struct {
        const char* what;
        std::vector<Binding> bindings;
        bool hasTrapOid;
        const char* enterprise;
        std::int32_t generic;
        // Wider than the generic number because an arc can reach 4294967295, which would not fit
        // in a signed 32-bit field.
        std::int64_t specific;
        std::uint32_t timeStamp;
        const char* agent;
        std::vector<std::string> kept;
    } rows[] = {
        {"coldStart", {upTime, trapOid("1.3.6.1.6.3.1.1.5.1")}, true, "1.3.6.1.6.3.1.1.5", 0, 0, 12345, "192.0.2.7", {}},
        {"warmStart", {upTime, trapOid("1.3.6.1.6.3.1.1.5.2")}, true, "1.3.6.1.6.3.1.1.5", 1, 0, 12345, "192.0.2.7", {}},
        {"linkDown with ifIndex", {upTime, trapOid("1.3.6.1.6.3.1.1.5.3"), ifIndex}, true, "1.3.6.1.6.3.1.1.5", 2, 0,
         12345, "192.0.2.7", {ifIndex.oid}},
        {"linkUp", {upTime, trapOid("1.3.6.1.6.3.1.1.5.4"), ifIndex, sysName}, true, "1.3.6.1.6.3.1.1.5", 3, 0, 12345,
         "192.0.2.7", {ifIndex.oid, sysName.oid}},
        {"authenticationFailure with its enterprise", {upTime, trapOid("1.3.6.1.6.3.1.1.5.5"), enterpriseOf9}, true,
         "1.3.6.1.4.1.9", 4, 0, 12345, "192.0.2.7", {}},
        {"egpNeighborLoss", {upTime, trapOid("1.3.6.1.6.3.1.1.5.6")}, true, "1.3.6.1.6.3.1.1.5", 5, 0, 12345,
         "192.0.2.7", {}},
        {"snmpTraps.7 is no standard trap", {upTime, trapOid("1.3.6.1.6.3.1.1.5.7")}, true, "1.3.6.1.6.3.1.1.5", 6, 7,
         12345, "192.0.2.7", {}},
        {"snmpTraps.10 neither", {upTime, trapOid("1.3.6.1.6.3.1.1.5.10")}, true, "1.3.6.1.6.3.1.1.5", 6, 10, 12345,
         "192.0.2.7", {}},
        {"enterprise.0.specific", {upTime, trapOid("1.3.6.1.4.1.8072.2.3.0.17"), sysName}, true,
         "1.3.6.1.4.1.8072.2.3", 6, 17, 12345, "192.0.2.7", {sysName.oid}},
        {"enterprise.specific, snmpTrapEnterprise.0 ignored", {upTime, trapOid("1.3.6.1.4.1.8072.2.3.1"), enterpriseOf9},
         true, "1.3.6.1.4.1.8072.2.3", 6, 1, 12345, "192.0.2.7", {}},
        {"a last arc beyond 2^31 keeps its value", {upTime, trapOid("1.3.6.1.4.1.9.0.4294967295")}, true,
         "1.3.6.1.4.1.9", 6, 4294967295, 12345, "192.0.2.7", {}},
        {"a last arc of 2^31", {upTime, trapOid("1.3.6.1.4.1.9.0.2147483648")}, true, "1.3.6.1.4.1.9", 6, 2147483648,
         12345, "192.0.2.7", {}},
        {"two arcs", {upTime, trapOid("1.3")}, true, "1", 6, 3, 12345, "192.0.2.7", {}},
        {"snmpTrapAddress.0 gives the agent", {upTime, trapOid("1.3.6.1.6.3.1.1.5.3"), ifIndex, trapAddress,
                                               trapCommunity},
         true, "1.3.6.1.6.3.1.1.5", 2, 0, 12345, "10.1.2.3", {ifIndex.oid}},
        {"snmpTrapAddress.0 that is no address stays a binding",
         {upTime, trapOid("1.3.6.1.6.3.1.1.5.1"), {"1.3.6.1.6.3.18.1.3.0", 0x04, "10.1.2.3"}}, true,
         "1.3.6.1.6.3.1.1.5", 0, 0, 12345, "192.0.2.7", {"1.3.6.1.6.3.18.1.3.0"}},
        {"in any order, time-stamp above 2^31", {sysName, trapOid("1.3.6.1.6.3.1.1.5.1"), {upTime.oid, 0x43, "4000000000"}},
         true, "1.3.6.1.6.3.1.1.5", 0, 0, 4000000000u, "192.0.2.7", {sysName.oid}},
        {"no sysUpTime.0", {trapOid("1.3.6.1.6.3.1.1.5.1"), sysName}, true, "1.3.6.1.6.3.1.1.5", 0, 0, 0, "192.0.2.7",
         {sysName.oid}},
        {"a second sysUpTime.0 stays a binding", {upTime, trapOid("1.3.6.1.6.3.1.1.5.1"), {upTime.oid, 0x43, "9"}}, true,
         "1.3.6.1.6.3.1.1.5", 0, 0, 12345, "192.0.2.7", {upTime.oid}},
        {"no snmpTrapOID.0", {upTime, sysName}, false, "", 6, 0, 12345, "192.0.2.7", {sysName.oid}},
        {"snmpTrapOID.0 that is no OID", {upTime, {"1.3.6.1.6.3.1.1.4.1.0", 0x04, "1.3.6.1.6.3.1.1.5.1"}}, false, "", 6,
         0, 12345, "192.0.2.7", {"1.3.6.1.6.3.1.1.4.1.0"}},
        {"nothing at all", {}, false, "", 6, 0, 0, "192.0.2.7", {}},
    };
    for (const auto& r : rows) {
        // A fresh record per row keeps one row's result from hiding a field the next row failed to
        // set.
        V1TrapParameters v1;
        const std::vector<std::string> kept = mapped(r.bindings, "192.0.2.7", v1);
        EXPECT_EQ(v1.hasTrapOid, r.hasTrapOid) << r.what;
        EXPECT_EQ(v1.enterprise, r.enterprise) << r.what;
        EXPECT_EQ(v1.genericTrap, r.generic) << r.what;
        EXPECT_EQ(v1.specificTrap, r.specific) << r.what;
        EXPECT_EQ(v1.timeStamp, r.timeStamp) << r.what;
        EXPECT_EQ(v1.agentAddress, r.agent) << r.what;
        EXPECT_EQ(kept, r.kept) << r.what;
    }
}

// The fields are written over a record that held an earlier trap's: nothing of it remains.
TEST(TrapMapping, FieldsOfAnEarlierTrapDoNotRemain)
{
    V1TrapParameters v1;
    mapped({upTime, trapOid("1.3.6.1.4.1.8072.2.3.0.17"), {"1.3.6.1.6.3.18.1.3.0", 0x40, "10.1.2.3"}}, "192.0.2.7", v1);
    // Stops the test here if the first address was not taken, since its replacement below would
    // then prove nothing.
    ASSERT_EQ(v1.agentAddress, "10.1.2.3");
    mapped({trapOid("1.3.6.1.6.3.1.1.5.1")}, "192.0.2.8", v1);
    EXPECT_EQ(v1.agentAddress, "192.0.2.8");
    EXPECT_EQ(v1.enterprise, "1.3.6.1.6.3.1.1.5");
    EXPECT_EQ(v1.genericTrap, 0);
    EXPECT_EQ(v1.specificTrap, 0);
    EXPECT_EQ(v1.timeStamp, 0u);
    mapped({}, "192.0.2.9", v1);
    EXPECT_FALSE(v1.hasTrapOid);
    EXPECT_EQ(v1.enterprise, "");
    EXPECT_EQ(v1.genericTrap, 6);
}

// A time-stamp of five content bytes led by 00 reads as the unsigned value it carries.
TEST(TrapMapping, TimeStampOfFiveBytesLedByZero)
{
    V1TrapMapping mapping;
    // The explicit length is required: the literal starts with a zero byte, so without it the
    // string would be empty. EE 6B 28 00 is 4000000000, and the leading 00 keeps its high bit from
    // being read as a sign.
    EXPECT_TRUE(mapping.take(oidTextToBytes(upTime.oid), 0x43, std::string("\x00\xEE\x6B\x28\x00", 5)));
    V1TrapParameters v1;
    mapping.fields("10.0.0.1", v1);
    EXPECT_EQ(v1.timeStamp, 4000000000u);
}
