#include "core/Settings.h"
#include "discovery/SnmpOperations.h"
#include "protocol/Ber.h"
#include "protocol/TSNMPInfo.h"
#include "support/HexBytes.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace vireo::test;

namespace {

// 10.10.10.4 runs snmpd; 10.10.10.5 to .9 are free for scripted peers; 10.20.0.0/16 is silent.
class SnmpOperationsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const char* a : {"10.10.10.4/32", "10.10.10.5/32", "10.10.10.6/32", "10.10.10.7/32", "10.10.10.8/32"})
            addAddress(a);
        addSilentSubnet("10.20.0.0/16");
        AgentOptions options;
        options.address = "10.10.10.4";
        options.sysName = "core-router";
        agent = new SnmpAgent(options);
    }
    static void TearDownTestSuite()
    {
        delete agent;
        agent = nullptr;
    }
    void SetUp() override { SNMPtimeout = 300; }
    void TearDown() override { SNMPtimeout = defaultSNMPtimeout; }

    static SnmpAgent* agent;
    SnmpOperations ops;
};

SnmpAgent* SnmpOperationsTest::agent = nullptr;

// A GetResponse carrying one binding (oid, OCTET STRING value).
std::string response(const std::string& oid, const std::string& value, const std::string& community = "public")
{
    std::string binding = berWrap(berWrap(oidTextToBytes(oid), 0x06) + berWrap(value, 0x04), 0x30);
    std::string pdu = berWrap(berEncodeSigned(0), 0x02) + berWrap(berEncodeSigned(0), 0x02) +
        berWrap(berEncodeSigned(0), 0x02) + berWrap(binding, 0x30);
    return berWrap(berWrap(berEncodeSigned(0), 0x02) + berWrap(community, 0x04) + berWrap(pdu, 0xA2), 0x30);
}

std::string communityOf(const std::string& message)
{
    TIdSNMP parser;
    parser.responseMsg.parseResponse(message);
    return parser.responseMsg.community;
}

long long msSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

TEST_F(SnmpOperationsTest, GetGetNextAndSetAgainstARealAgent)
{
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public"), "core-router");
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.2.0", "public"), "1.3.6.1.4.1.8072.3.2.10");
    // noSuchName echoes the binding with a NULL value: an empty text, not "No reply!".
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.99.0", "public"), "");

    GetNextResult next = ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1", "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(next.value, agent->options().sysDescr);
    next = ops.SNMPGetNext("10.10.10.4", next.nextOID, "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(next.value, "1.3.6.1.4.1.8072.3.2.10");
    // Past the agent's last object the error response echoes the requested OID.
    next = ops.SNMPGetNext("10.10.10.4", "1.3.6.1.9", "public");
    EXPECT_EQ(next.nextOID, "1.3.6.1.9");

    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "noc@lab", 0x04), "successful");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.4.0"), "noc@lab");
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.5.0", "renamed", 0x04), "unsuccessful");
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "public", "1.3.6.1.2.1.1.6.0", "hall", 0x04), "unsuccessful");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.5.0"), "core-router");
}

TEST_F(SnmpOperationsTest, SilentAddressGivesTheNoReplyTextsAfterTheTimeOut)
{
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.SNMPGet("10.20.0.7", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
    EXPECT_GE(msSince(t0), 290);
    GetNextResult next = ops.SNMPGetNext("10.20.0.7", "1.3.6.1.2.1.1.5.0", "public");
    EXPECT_EQ(next.nextOID, "");
    EXPECT_EQ(next.value, "no answer");
    EXPECT_EQ(ops.SNMPSet("10.20.0.7", "private", "1.3.6.1.2.1.1.4.0", "x", 0x04), "no reply");
    EXPECT_FALSE(ops.SNMPClient.Active());
}

TEST_F(SnmpOperationsTest, ClosedPortEndsTheWaitWithoutAnError)
{
    SNMPtimeout = 5000;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ops.SNMPGet("10.10.10.5", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
    EXPECT_LT(msSince(t0), 2500) << "the port-unreachable report should end the wait";
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.5", "1.3", "public").value, "no answer");
}

TEST_F(SnmpOperationsTest, RequestGoesOutByteForByteAndAnswerFromAnotherSourceIsDropped)
{
    UdpResponder peer("10.10.10.6", 161, [](const Datagram& request) {
        // Same answer, first from another port and from another address: neither may be taken.
        sendDatagram("10.10.10.6", 1161, request.address, request.port, response("1.3.6.1.2.1.1.5.0", "spoof-port"));
        sendDatagram("10.10.10.7", 161, request.address, request.port, response("1.3.6.1.2.1.1.5.0", "spoof-host"));
        return std::optional<std::string>(response("1.3.6.1.2.1.1.5.0", "genuine"));
    });
    peer.setReplyDelayMs(50);
    EXPECT_EQ(ops.SNMPGet("10.10.10.6", "1.3.6.1.2.1.1.5.0", "public"), "genuine");
    ASSERT_EQ(peer.requestCount(), 1);
    EXPECT_EQ(toHex(peer.requests()[0].bytes),
              "30 26 02 01 00 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
              "02 01 01 05 00 04 00");
}

TEST_F(SnmpOperationsTest, LateAnswerIsNeverTakenByTheNextOperation)
{
    std::atomic<int> seen {0};
    UdpResponder peer("10.10.10.7", 161, [&](const Datagram&) {
        if (seen++ == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return std::optional<std::string>(response("1.3.6.1.2.1.1.5.0", "late"));
        }
        return std::optional<std::string>(response("1.3.6.1.2.1.1.5.0", "fresh"));
    });
    SNMPtimeout = 200;
    EXPECT_EQ(ops.SNMPGet("10.10.10.7", "1.3.6.1.2.1.1.5.0", "public"), "No reply!");
    SNMPtimeout = 2000;
    EXPECT_EQ(ops.SNMPGet("10.10.10.7", "1.3.6.1.2.1.1.5.0", "public"), "fresh");
    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].port, requests[1].port) << "each operation sends from a fresh socket";
}

TEST_F(SnmpOperationsTest, ConsecutiveOperationsSendTheirOwnCommunityToTheirOwnAddress)
{
    auto answer = [](const Datagram& d) { return std::optional<std::string>(response("1.3", communityOf(d.bytes))); };
    UdpResponder first("10.10.10.8", 161, answer);
    UdpResponder second("10.10.10.5", 161, answer);
    EXPECT_EQ(ops.SNMPGet("10.10.10.8", "1.3", "alpha"), "alpha");
    EXPECT_EQ(ops.SNMPGet("10.10.10.5", "1.3", "beta"), "beta");
    ASSERT_EQ(first.requestCount(), 1);
    ASSERT_EQ(second.requestCount(), 1);
    EXPECT_EQ(communityOf(second.requests()[0].bytes), "beta");
}

TEST_F(SnmpOperationsTest, SocketErrorsBecomeResultTexts)
{
    // No route leaves the namespace: the send fails at once.
    EXPECT_EQ(ops.SNMPGet("192.0.2.1", "1.3.6.1.2.1.1.5.0", "public"), "exception");
    GetNextResult next = ops.SNMPGetNext("192.0.2.1", "1.3", "public");
    EXPECT_EQ(next.nextOID, "");
    EXPECT_EQ(next.value, "Network is unreachable");
    EXPECT_EQ(ops.SNMPSet("192.0.2.1", "private", "1.3", "x", 0x04), "exception");
    // The socket is closed after a failure too (a late answer must not wait in it for the next
    // operation), and the next operation works.
    EXPECT_FALSE(ops.SNMPClient.Active());
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public"), "core-router");
}

TEST_F(SnmpOperationsTest, OverlappingCallersEachGetTheirOwnAnswer)
{
    std::vector<std::thread> threads;
    std::atomic<int> right {0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                bool ok = (t % 2 == 0) ? ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public") == "core-router"
                                       : ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1.4", "public").nextOID ==
                                             "1.3.6.1.2.1.1.4.0";
                right += ok ? 1 : 0;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(right, 20);
}

// SNMPv2c: version 1 in the message, NULL values, whole header fields; a GetBulk carries its
// counts where error-status and error-index stand. The answer's bindings come back with their tags.
TEST_F(SnmpOperationsTest, V2cRequestsGoOutByteForByteAndBulkAnswersKeepTheirTags)
{
    UdpResponder peer("10.10.10.8", 161, [](const Datagram& request) {
        TIdSNMP codec;
        codec.requestMsg.parseResponse(request.bytes);
        TSNMPInfo& out = codec.responseMsg;
        out.reset();
        out.version = SnmpVersion::V2c;
        out.community = codec.requestMsg.community;
        out.pduType = ValueTag::GetResponse;
        if (codec.requestMsg.pduType == ValueTag::GetBulkRequest) {
            out.addBinding("1.3.6.1.2.1.31.1.1.1.6.1", "18446744073709551615", ValueTag::Counter64);
            out.addBinding("1.3.6.1.2.1.31.1.1.1.6.1", "", ValueTag::EndOfMibView);
        } else {
            out.addBinding(codec.requestMsg.oidList.at(0), "", ValueTag::NoSuchInstance);
        }
        return std::optional<std::string>(out.encode());
    });
    EXPECT_EQ(ops.SNMPGet("10.10.10.8", "1.3.6.1.2.1.1.5.0", "public", SnmpVersion::V2c), "noSuchInstance");
    const BulkResult bulk = ops.SNMPGetBulk("10.10.10.8", "1.3.6.1.2.1.1", "public", 25);
    ASSERT_EQ(peer.requestCount(), 2);
    EXPECT_EQ(toHex(peer.requests()[0].bytes),
              "30 26 02 01 01 04 06 70 75 62 6C 69 63 A0 19 02 01 00 02 01 00 02 01 00 30 0E 30 0C 06 08 2B 06 01 "
              "02 01 01 05 00 05 00");
    EXPECT_EQ(toHex(peer.requests()[1].bytes),
              "30 24 02 01 01 04 06 70 75 62 6C 69 63 A5 17 02 01 00 02 01 00 02 01 19 30 0C 30 0A 06 06 2B 06 01 "
              "02 01 01 05 00");
    ASSERT_EQ(bulk.bindings.size(), 2u);
    EXPECT_EQ(bulk.failure, "");
    EXPECT_EQ(bulk.bindings[0].value, "18446744073709551615");
    EXPECT_EQ(bulk.bindings[0].tag, ValueTag::Counter64);
    EXPECT_FALSE(bulk.bindings[0].isException());
    EXPECT_TRUE(bulk.bindings[1].isException());

    // Nothing answers: the failure text, no bindings.
    const BulkResult silent = ops.SNMPGetBulk("10.20.0.7", "1.3.6.1.2.1.1", "public", 25);
    EXPECT_TRUE(silent.bindings.empty());
    EXPECT_EQ(silent.failure, "no answer");
    EXPECT_FALSE(ops.SNMPClient.Active());
}

TEST_F(SnmpOperationsTest, V2cAgainstARealAgent)
{
    constexpr auto v2c = SnmpVersion::V2c;
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.0", "public", v2c), "core-router");
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.99.0", "public", v2c), "noSuchObject");
    EXPECT_EQ(ops.SNMPGet("10.10.10.4", "1.3.6.1.2.1.1.5.1", "public", v2c), "noSuchInstance");
    EXPECT_EQ(ops.SNMPGetNext("10.10.10.4", "1.3.6.1.2.1.1", "public", v2c).nextOID, "1.3.6.1.2.1.1.1.0");
    EXPECT_TRUE(ops.SNMPGetNext("10.10.10.4", "1.3.6.1.9", "public", v2c).isException());

    const BulkResult bulk = ops.SNMPGetBulk("10.10.10.4", "1.3.6.1.2.1.1", "public", 3);
    ASSERT_EQ(bulk.bindings.size(), 3u);
    EXPECT_EQ(bulk.bindings[0].nextOID, "1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(bulk.bindings[0].value, agent->options().sysDescr);
    EXPECT_EQ(bulk.bindings[1].nextOID, "1.3.6.1.2.1.1.2.0");
    EXPECT_EQ(bulk.bindings[2].nextOID, "1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(bulk.bindings[2].tag, ValueTag::TimeTicks);
    const BulkResult end = ops.SNMPGetBulk("10.10.10.4", "1.3.6.1.9", "public", 3);
    ASSERT_FALSE(end.bindings.empty());
    EXPECT_EQ(end.bindings[0].tag, ValueTag::EndOfMibView);

    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "noc@v2", 0x04, v2c), "successful");
    EXPECT_EQ(agent->get("1.3.6.1.2.1.1.4.0"), "noc@v2");
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.5.0", "renamed", 0x04, v2c),
              "unsuccessful (notWritable)");
    EXPECT_EQ(ops.SNMPSet("10.10.10.4", "private", "1.3.6.1.2.1.1.4.0", "7", 0x02, v2c), "unsuccessful (wrongType)");
}

// A Get of several objects: one request carrying them all in order, in the device's version; only a
// well-formed Response of that version is an answer, and its error-status and error-index come back.
TEST_F(SnmpOperationsTest, GetOfSeveralObjectsInOneRequest)
{
    enum class Reply { Values, NoSuchName, Trap, OtherVersion, Truncated };
    std::vector<Reply> replies = {Reply::Values, Reply::NoSuchName, Reply::Trap, Reply::OtherVersion, Reply::Truncated,
                                  Reply::Values};
    std::size_t asked = 0;
    UdpResponder peer("10.10.10.8", 161, [&](const Datagram& request) {
        TIdSNMP codec;
        codec.requestMsg.parseResponse(request.bytes);
        TSNMPInfo& out = codec.responseMsg;
        out.reset();
        out.version = codec.requestMsg.version;
        out.community = codec.requestMsg.community;
        out.pduType = ValueTag::GetResponse;
        const Reply reply = replies.at(asked++);
        if (reply == Reply::Trap)
            out.pduType = ValueTag::SNMPv2Trap;
        if (reply == Reply::OtherVersion)
            out.version = 1 - out.version;
        if (reply == Reply::NoSuchName) {
            out.errorStatus = 2;
            out.errorIndex = 2;
        }
        out.addBinding(codec.requestMsg.oidList.at(0), "4242", ValueTag::TimeTicks);
        out.addBinding(codec.requestMsg.oidList.at(1), "4294967295", ValueTag::Counter);
        std::string bytes = out.encode();
        if (reply == Reply::Truncated)
            bytes.pop_back();
        return std::optional<std::string>(bytes);
    });
    TIdSNMP client;
    const std::vector<std::string> oids = {"1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.10.3"};
    const auto get = [&](std::int32_t version) {
        return SnmpOperations::getObjects(client, "10.10.10.8", "public", oids, version);
    };

    GetObjectsResult a = get(SnmpVersion::V1);
    ASSERT_TRUE(a.answered()) << a.failure;
    ASSERT_EQ(a.bindings.size(), 2u);
    EXPECT_EQ(a.bindings[0].nextOID, oids[0]);
    EXPECT_EQ(a.bindings[0].value, "4242");
    EXPECT_EQ(a.bindings[0].tag, ValueTag::TimeTicks);
    EXPECT_EQ(a.bindings[1].value, "4294967295");
    EXPECT_EQ(a.bindings[1].tag, ValueTag::Counter);
    EXPECT_EQ(toHex(peer.requests()[0].bytes),
              "30 36 02 01 00 04 06 70 75 62 6C 69 63 A0 29 02 01 00 02 01 00 02 01 00 30 1E 30 0C 06 08 2B 06 01 "
              "02 01 01 03 00 04 00 30 0E 06 0A 2B 06 01 02 01 02 02 01 0A 03 04 00");
    EXPECT_FALSE(client.Active()) << "the socket closes after each Get";

    a = get(SnmpVersion::V2c);
    EXPECT_TRUE(a.answered());
    EXPECT_EQ(a.errorStatus, 2);
    EXPECT_EQ(a.errorIndex, 2);
    EXPECT_EQ(toHex(peer.requests()[1].bytes),
              "30 36 02 01 01 04 06 70 75 62 6C 69 63 A0 29 02 01 00 02 01 00 02 01 00 30 1E 30 0C 06 08 2B 06 01 "
              "02 01 01 03 00 05 00 30 0E 06 0A 2B 06 01 02 01 02 02 01 0A 03 05 00");
    for (const char* what : {"a notification", "another version", "a truncated message"}) {
        a = get(SnmpVersion::V2c);
        EXPECT_EQ(a.failure, "malformed answer") << what;
        EXPECT_TRUE(a.bindings.empty()) << what;
    }
    EXPECT_TRUE(get(SnmpVersion::V2c).answered());
    EXPECT_EQ(SnmpOperations::getObjects(client, "10.20.0.7", "public", oids, SnmpVersion::V2c).failure, "no answer");
    EXPECT_EQ(SnmpOperations::getObjects(client, "10.10.10.8", "public", {}, SnmpVersion::V2c).failure, "nothing to ask");
    EXPECT_EQ(peer.requestCount(), 6);
}
