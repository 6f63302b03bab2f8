// The v2c codec against real Net-SNMP peers inside the test's private network: snmpd answering our
// GetBulk and gets, snmpbulkget reading our encodings of the new value types, snmptrap and
// snmpinform sending notifications that we read and acknowledge.
#include "protocol/Ber.h"
#include "protocol/SnmpMessageCheck.h"
#include "protocol/TIdSNMP.h"
#include "support/HexBytes.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

using namespace vireo::test;

namespace {

// 10.10.10.4 runs snmpd; the veth pair of the silent subnet gives its interface table more rows.
class SnmpV2cPeerTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite. The address has to exist before the agent
    // starts, because the agent listens on it.
    static void SetUpTestSuite()
    {
        addAddress("10.10.10.4/32");
        addSilentSubnet("10.20.0.0/16");
        AgentOptions options;
        options.address = "10.10.10.4";
        agent = new SnmpAgent(options);
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }

    // Static because the suite-wide set-up and tear-down are static functions; one agent serves
    // all tests of the suite, so a test should not leave it stopped.
    static SnmpAgent* agent;
};

SnmpAgent* SnmpV2cPeerTest::agent = nullptr;

// Waits (generously) until the peer has taken `n` datagrams.
bool waitForRequests(const UdpResponder& peer, int n)
{
    // The steady clock keeps the 20 s limit unaffected by changes to the system time. Running out
    // gives false, so the caller can fail with its own message instead of hanging.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (peer.requestCount() < n) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The dot check stops a longer number from passing as a row: for column "1.3.6.1.2.1.2.2.1.2", the
// OID "1.3.6.1.2.1.2.2.1.20.1" shares the prefix but has '0' where '.' is required. The column's
// own OID is not a row either, as it has nothing after it.
bool inColumn(const std::string& oid, const std::string& column)
{
    return oid.size() > column.size() && oid.compare(0, column.size(), column) == 0 && oid[column.size()] == '.';
}

// Walks one column with GetBulk requests of `repetitions`; "OID value" lines as snmpbulkwalk -Oq
// writes them (texts quoted), and the number of requests.
std::string bulkWalk(TIdSNMP& client, const std::string& column, int repetitions, int& requests)
{
    std::ostringstream out;
    // GetBulk returns what follows the given OID, so starting at the column itself yields its
    // first row. After that, each row accepted below becomes the new starting point.
    std::string next = column;
    requests = 0;
    for (;;) {
        TSNMPInfo& request = client.requestMsg;
        request.reset();
        request.host = "10.10.10.4";
        request.port = 161;
        request.setGetBulk(0, repetitions);
        request.addBinding(next, "", ValueTag::Null);
        ++requests;
        // The marker goes after the rows read so far, so a failed walk cannot equal the tool's
        // output and the test message shows how far it got.
        if (!client.exchange() || client.responseMsg.requestId != request.requestId)
            return out.str() + "(failed)";
        const TSNMPInfo& response = client.responseMsg;
        // An answer without bindings would leave the starting point unchanged and repeat the same
        // request forever, so the walk ends here.
        if (response.valueCount() == 0)
            return out.str();
        for (int i = 0; i < response.valueCount(); ++i) {
            const SNMPValue& value = response.valueList[i];
            // A GetBulk answer may run on into the next column, so the walk stops at the first
            // foreign OID in the middle of a response and drops the rest.
            if (value.tag == ValueTag::EndOfMibView || !inColumn(response.oidList[i], column))
                return out.str();
            const bool text = value.tag == ValueTag::OctetString;
            out << "." << response.oidList[i] << " " << (text ? "\"" : "") << value.text << (text ? "\"" : "") << "\n";
            next = response.oidList[i];
        }
    }
}

} // namespace

// GetBulk walks of a text column and a Counter64 column give what snmpbulkwalk -v2c gives.
TEST_F(SnmpV2cPeerTest, BulkWalkEqualsSnmpbulkwalk)
{
    TIdSNMP client;
    client.ReceiveTimeout = 3000;
    for (const char* column : {"1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.31.1.1.1.6", "1.3.6.1.2.1.2.2.1.10"}) {
        int requests = 0;
        const std::string ours = bulkWalk(client, column, 2, requests);
        const std::string theirs = snmpTool("snmpbulkwalk", "-v2c -c public -Oq -Cr2 -t 2 " + agent->peer() + " " + column);
        EXPECT_EQ(ours, theirs) << column;
        // Two empty walks would also be equal; requiring three rows shows that the comparison
        // covered real data.
        EXPECT_GE(std::count(ours.begin(), ours.end(), '\n'), 3) << column;
        // With three rows, the first request brings rows 1 and 2, and the second brings row 3 plus
        // an OID outside the column, which ends the walk. A fourth row would take a third request
        // just to see the end.
        EXPECT_LE(requests, 3) << column; // rows of three interfaces, two a request: far fewer than one a row
    }
}

TEST_F(SnmpV2cPeerTest, AgentAnswersWithExceptions)
{
    TIdSNMP client;
    client.ReceiveTimeout = 3000;
    TSNMPInfo& request = client.requestMsg;
    request.reset();
    request.host = agent->address();
    request.port = agent->port();
    request.version = SnmpVersion::V2c;
    request.pduType = ValueTag::GetRequest;
    // The three bindings cover the three cases in order: an object the agent does not have, an
    // existing object (sysName) asked for a missing instance, and the instance that exists. One
    // missing value must not spoil the others, as it would in v1.
    request.addBinding("1.3.6.1.2.1.1.99.0", "", ValueTag::Null);
    request.addBinding("1.3.6.1.2.1.1.5.1", "", ValueTag::Null);
    request.addBinding("1.3.6.1.2.1.1.5.0", "", ValueTag::Null);
    ASSERT_TRUE(client.exchange());
    // A reference, not a copy: after the second exchange further down, the same name shows the new
    // response.
    const TSNMPInfo& response = client.responseMsg;
    EXPECT_TRUE(snmpMessageWellFormed(response.packet));
    EXPECT_NE(request.requestId, 0); // drawn for the request
    EXPECT_EQ(response.requestId, request.requestId);
    ASSERT_EQ(response.valueCount(), 3);
    EXPECT_EQ(response.valueList[0].tag, ValueTag::NoSuchObject);
    EXPECT_EQ(response.valueList[1].tag, ValueTag::NoSuchInstance);
    EXPECT_EQ(response.valueList[2].tag, ValueTag::OctetString);
    EXPECT_EQ(response.valueAt(2), "vireo-agent");

    request.reset();
    request.host = agent->address();
    request.port = agent->port();
    request.setGetBulk(0, 5);
    // This OID lies behind everything the agent serves, so there is no successor to return. The
    // agent may repeat the exception for several repetitions, hence the check for at least one
    // binding.
    request.addBinding("1.3.6.1.6.3.99", "", ValueTag::Null);
    ASSERT_TRUE(client.exchange());
    ASSERT_GE(response.valueCount(), 1);
    EXPECT_EQ(response.valueList[0].tag, ValueTag::EndOfMibView);
}

// snmpbulkget reads our Response: Counter64 values above 2^32 exactly and the three exceptions; and
// its GetBulk is what our encoder writes for the same fields.
TEST_F(SnmpV2cPeerTest, SnmpbulkgetReadsOurResponse)
{
    addAddress("10.10.10.5/32");
    // The callback copies the request ID, without which the tool would not match the answer to its
    // request. The bindings need not be the ones asked for, so one answer can carry both counters
    // and all three exceptions.
    UdpResponder peer("10.10.10.5", 161, [](const Datagram& request) {
        TIdSNMP parser;
        parser.responseMsg.parseResponse(request.bytes);
        TIdSNMP answer;
        TSNMPInfo& msg = answer.requestMsg;
        msg.version = SnmpVersion::V2c;
        msg.pduType = ValueTag::GetResponse;
        msg.requestId = parser.responseMsg.requestId;
        msg.addBinding("1.3.6.1.2.1.31.1.1.1.6.1", "5000000000", ValueTag::Counter64);
        // This is 2^64 - 1, the largest Counter64, while 5000000000 just passes 2^32 (4294967296).
        // Together they catch a cut to 32 bits and a signed 64-bit reading.
        msg.addBinding("1.3.6.1.2.1.31.1.1.1.10.1", "18446744073709551615", ValueTag::Counter64);
        msg.addBinding("1.3.6.1.2.1.1.99.0", "", ValueTag::NoSuchObject);
        msg.addBinding("1.3.6.1.2.1.1.5.1", "", ValueTag::NoSuchInstance);
        msg.addBinding("1.3.6.1.2.1.99", "", ValueTag::EndOfMibView);
        return std::optional<std::string>(msg.encode());
    });
    // With -r 0 the tool does not retry, which is why exactly one recorded request is expected
    // below. -Cn1 and -Cr4 are the non-repeaters and repetitions that setGetBulk(1, 4) must
    // reproduce.
    const std::string out =
        snmpTool("snmpbulkget", "-v2c -c public -t 2 -r 0 -Cn1 -Cr4 10.10.10.5 1.3.6.1.2.1.1.3.0 1.3.6.1.2.1.31.1.1.1.6");
    EXPECT_NE(out.find(".1.3.6.1.2.1.31.1.1.1.6.1 = Counter64: 5000000000\n"), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.31.1.1.1.10.1 = Counter64: 18446744073709551615\n"), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.99.0 = No Such Object available on this agent at this OID\n"), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.1.5.1 = No Such Instance currently exists at this OID\n"), std::string::npos) << out;
    EXPECT_NE(out.find(".1.3.6.1.2.1.99 = No more variables left in this MIB View"), std::string::npos) << out;

    const std::vector<Datagram> requests = peer.requests();
    ASSERT_EQ(requests.size(), 1u);
    TIdSNMP parser;
    parser.responseMsg.parseResponse(requests[0].bytes);
    TIdSNMP client;
    TSNMPInfo& ours = client.requestMsg;
    ours.setGetBulk(1, 4);
    // The tool picks its own request ID, so it is copied to make the encodings comparable. Version
    // and community are not set here, so equal bytes also show that the record supplies v2c and
    // "public" by itself.
    ours.requestId = parser.responseMsg.requestId;
    ours.addBinding("1.3.6.1.2.1.1.3.0", "", ValueTag::Null);
    ours.addBinding("1.3.6.1.2.1.31.1.1.1.6", "", ValueTag::Null);
    EXPECT_EQ(toHex(ours.encode()), toHex(requests[0].bytes));
}

// snmptrap -v 2c notifications read as v1 traps: coldStart, linkDown with ifIndex, an enterprise
// notification, and one that names its agent in snmpTrapAddress.0.
TEST_F(SnmpV2cPeerTest, SnmptrapNotificationsReadAsV1Traps)
{
    addAddress("10.10.10.6/32");
    // Returning no value sends no answer, which is right for traps; the responder serves just to
    // record the datagrams.
    UdpResponder receiver("10.10.10.6", 162, [](const Datagram&) { return std::optional<std::string>(); });
    const struct {
        const char* args;
        const char* enterprise;
        // The standard notifications 1.3.6.1.6.3.1.1.5.N become generic trap N - 1, so .5.1 gives
        // 0, .5.3 gives 2 and .5.4 gives 3, with specific trap 0. An enterprise notification gives
        // generic 6: 1.3.6.1.4.1.8072.2.3.0.1 splits into specific trap 1 and the enterprise in
        // front of the ".0".
        int generic;
        int specific;
        const char* agent;
        // The uptime, the notification OID and snmpTrapAddress.0 are taken into trap fields and
        // must not appear among the bindings; the coldStart row is therefore left with none.
        std::vector<std::string> oids;
        std::vector<std::string> values;
    } rows[] = {
        {"1234 1.3.6.1.6.3.1.1.5.1", "1.3.6.1.6.3.1.1.5", 0, 0, "10.10.10.6", {}, {}},
        {"1234 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2", "1.3.6.1.6.3.1.1.5", 2, 0, "10.10.10.6",
         {"1.3.6.1.2.1.2.2.1.1.2"}, {"2"}},
        {"1234 1.3.6.1.4.1.8072.2.3.0.1 1.3.6.1.4.1.8072.2.3.2.1 i 7 1.3.6.1.2.1.31.1.1.1.6.1 C 5000000000",
         "1.3.6.1.4.1.8072.2.3", 6, 1, "10.10.10.6", {"1.3.6.1.4.1.8072.2.3.2.1", "1.3.6.1.2.1.31.1.1.1.6.1"},
         {"7", "5000000000"}},
        {"1234 1.3.6.1.6.3.1.1.5.4 1.3.6.1.6.3.18.1.3.0 a 192.0.2.9 1.3.6.1.2.1.2.2.1.1.2 i 2", "1.3.6.1.6.3.1.1.5", 3,
         0, "192.0.2.9", {"1.3.6.1.2.1.2.2.1.1.2"}, {"2"}},
    };
    int sent = 0;
    for (const auto& r : rows) {
        snmpTool("snmptrap", std::string("-v 2c -c public 10.10.10.6 ") + r.args);
        // The tool can exit before the responder has recorded its datagram. Waiting for the
        // running total makes sure that the last recorded request belongs to this row.
        ASSERT_TRUE(waitForRequests(receiver, ++sent)) << r.args;
        const Datagram datagram = receiver.requests().back();
        TIdSNMP client;
        TSNMPInfo& trap = client.trapMsg;
        trap.host = datagram.address; // as the transport writes the source before parsing
        ASSERT_TRUE(trap.parseNotification(datagram.bytes)) << r.args;
        EXPECT_EQ(trap.pduType, ValueTag::SNMPv2Trap);
        EXPECT_EQ(trap.enterprise, r.enterprise) << r.args;
        EXPECT_EQ(trap.genericTrap, r.generic) << r.args;
        EXPECT_EQ(trap.specificTrap, r.specific) << r.args;
        EXPECT_EQ(trap.timeStamp, 1234u) << r.args;
        EXPECT_EQ(trap.host, r.agent) << r.args;
        EXPECT_EQ(trap.oidList, r.oids) << r.args;
        std::vector<std::string> values;
        for (const SNMPValue& v : trap.valueList)
            values.push_back(v.text);
        EXPECT_EQ(values, r.values) << r.args;
    }
}

// snmpinform succeeds only with our acknowledgement; without an answer it fails.
TEST_F(SnmpV2cPeerTest, SnmpinformGetsItsAcknowledgement)
{
    addAddress("10.10.10.7/32");
    addAddress("10.10.10.8/32");
    UdpResponder receiver("10.10.10.7", 162, [](const Datagram& inform) {
        std::string answer = informAcknowledgement(inform.bytes);
        // An empty acknowledgement means there is nothing to send, so it becomes "no answer"
        // instead of an empty datagram.
        return answer.empty() ? std::optional<std::string>() : std::optional<std::string>(answer);
    });
    UdpResponder silent("10.10.10.8", 162, [](const Datagram&) { return std::optional<std::string>(); });
    // The shell runs the echo only if snmpinform exits successfully, so the marker in the output
    // stands for its exit status. The leading space separates these arguments from the address
    // they are appended to. The uptime 4000000000 exceeds the signed 32-bit range.
    const std::string args = " 4000000000 1.3.6.1.6.3.1.1.5.3 1.3.6.1.2.1.2.2.1.1.2 i 2 && echo INFORM-ACKNOWLEDGED";
    EXPECT_NE(snmpTool("snmpinform", "-v 2c -c public -t 3 -r 1 10.10.10.7" + args).find("INFORM-ACKNOWLEDGED"),
              std::string::npos);
    EXPECT_EQ(snmpTool("snmpinform", "-v 2c -c public -t 0.5 -r 0 10.10.10.8" + args).find("INFORM-ACKNOWLEDGED"),
              std::string::npos);
    // Shows that the inform did reach the silent peer, so the failure came from the missing answer
    // and not from a lost datagram. With -r 0 there is exactly one.
    ASSERT_EQ(silent.requestCount(), 1);

    // The tool was allowed one retry, so a second copy may have arrived; the first is enough for
    // the checks that follow.
    ASSERT_GE(receiver.requestCount(), 1);
    TIdSNMP client;
    TSNMPInfo& trap = client.trapMsg;
    trap.host = "10.10.10.1";
    ASSERT_TRUE(trap.parseNotification(receiver.requests().front().bytes));
    EXPECT_EQ(trap.pduType, ValueTag::InformRequest);
    EXPECT_EQ(trap.genericTrap, 2);
    EXPECT_EQ(trap.timeStamp, 4000000000u);
    EXPECT_EQ(trap.oidList, std::vector<std::string> {"1.3.6.1.2.1.2.2.1.1.2"});
}
