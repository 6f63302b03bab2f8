/*
 * Checks ICMP echo in two layers: the functions that build and read datagrams run against
 * hand-made bytes, then the client runs against live addresses in a network namespace. The small
 * helpers compose an IP header, an ICMP message and a router's report, so the first layer needs no
 * socket. The client tests run once for each socket kind. Their fixture sets up the addresses and
 * routes once, then gives every test a fresh client whose callback collects the replies, so
 * sequence numbers start again at 3489 in each test.
 */
#include "protocol/CancelToken.h"
#include "protocol/IcmpEcho.h"
#include "protocol/SocketError.h"
#include "protocol/TIdIcmpClient.h"
#include "support/HexBytes.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace vireo::test;

namespace {

// An IPv4 header of 20 bytes: TTL 57, source 192.168.1.1.
std::string ipHeader()
{
    // The first byte, 45, means version 4 and five 4-byte words of header, which is 20 bytes. Hex
    // 39 is the TTL of 57, and the last four bytes are the destination 10.0.0.2.
    return hexBytes("45 00 00 54 00 00 00 00 39 01 00 00 C0 A8 01 01 0A 00 00 02");
}

// An ICMP message of the given type with the sequence number (little-endian) at offset 6.
std::string icmp(std::uint8_t type, std::uint16_t sequence)
{
    // Bytes 4 and 5 carry the identifier 0x1234, low byte first. The checksum field stays zero, so
    // the matching rows below hold only while the examining functions do not verify it.
    std::string m = hexBytes("00 00 00 00 34 12 00 00");
    m[0] = static_cast<char>(type);
    m[6] = static_cast<char>(sequence & 0xFF);
    m[7] = static_cast<char>(sequence >> 8);
    return m;
}

// A router's report (type 3 or 11) quoting our request's IP header and first 8 bytes.
std::string report(std::uint8_t type, std::uint16_t quotedSequence)
{
    // The eight bytes are the report's own ICMP header. With it the quoted IP header starts at
    // offset 28 and the quoted echo request at 48, for 56 bytes in all.
    std::string head = hexBytes("00 01 00 00 00 00 00 00");
    head[0] = static_cast<char>(type);
    return ipHeader() + head + ipHeader() + icmp(8, quotedSequence);
}

} // namespace

TEST(IcmpEcho, RequestBytes)
{
    std::string r = buildEchoRequest(0x1234, 3489, 0x0A0B0C0D, "");
    // 52 bytes are 8 of ICMP header, 4 of the third argument, 8 zero bytes and 32 of text.
    ASSERT_EQ(r.size(), 52u);
    EXPECT_EQ(toHex(r.substr(0, 2)), "08 00");
    // Starts at offset 4 to leave out the checksum, which is covered by the sum further down. 3489
    // is 0x0DA1, so it appears as A1 0D.
    EXPECT_EQ(toHex(r.substr(4, 16)), "34 12 A1 0D 0D 0C 0B 0A 00 00 00 00 00 00 00 00");
    EXPECT_EQ(r.substr(20), std::string(32, 'E'));
    // Summing a message that already holds its right checksum gives 0, so no expected checksum has
    // to be written out here.
    EXPECT_EQ(internetChecksum(r), 0) << "the checksum verifies over all 52 bytes";
    std::string withText = buildEchoRequest(1, 2, 3, "ping");
    // The text field has a fixed width: shorter text is filled up with 'E', and the 40 characters
    // below are cut to 32.
    EXPECT_EQ(withText.substr(20), "ping" + std::string(28, 'E'));
    EXPECT_EQ(internetChecksum(withText), 0);
    EXPECT_EQ(buildEchoRequest(1, 2, 3, std::string(40, 'x')).substr(20), std::string(32, 'x'));
    // RFC 1071's example: words 0001 f203 f4f5 f6f7 sum to ddf2, whose complement is 220d.
    EXPECT_EQ(toHex(std::string{static_cast<char>(internetChecksum(hexBytes("00 01 F2 03 F4 F5 F6 F7")) & 0xFF),
                                static_cast<char>(internetChecksum(hexBytes("00 01 F2 03 F4 F5 F6 F7")) >> 8)}),
              "22 0D");
}

TEST(IcmpEcho, WhichEchoADatagramAnswers)
{
    // The quoted request of a report on a UDP datagram (protocol 17) instead of an echo.
    std::string onUdp = report(3, 3489);
    // The quoted header begins at 28, after 20 bytes of outer header and 8 of report header; byte
    // 9 of an IPv4 header is the protocol.
    onUdp[28 + 9] = 17;
    const struct {
        const char* name;
        std::string datagram;
        bool known;
        const char* address; // hex, network order
    } rows[] = {
        {"echo reply: its source", ipHeader() + icmp(0, 3489), true, "C0 A8 01 01"},
        {"own request on the loopback", ipHeader() + icmp(8, 3489), false, ""},
        {"unreachable: the quoted destination", report(3, 3489), true, "0A 00 00 02"},
        {"time exceeded: the quoted destination", report(11, 3489), true, "0A 00 00 02"},
        {"report on a UDP datagram", onUdp, false, ""},
        {"redirect", ipHeader() + icmp(5, 1), false, ""},
        {"report quoting too little", report(3, 1).substr(0, 50), false, ""},
        {"too short", ipHeader().substr(0, 19), false, ""},
    };
    // A reply is known by its source, but a report comes from a router, so the peer is the
    // destination in the quoted request. Cutting the report at 50 bytes leaves only two bytes of
    // the quoted ICMP message, short of its identifier and sequence number.
    for (const auto& r : rows) {
        std::uint32_t address = 0;
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        ASSERT_EQ(echoDatagramPeer(r.datagram, address, identifier, sequence), r.known) << r.name;
        if (!r.known)
            continue;
        // Compares the address as it lies in memory, so the expected bytes are the same whatever
        // the host's byte order.
        EXPECT_EQ(toHex(std::string(reinterpret_cast<const char*>(&address), 4)), r.address) << r.name;
        EXPECT_EQ(identifier, 0x1234) << r.name;
        EXPECT_EQ(sequence, 3489) << r.name;
    }
}

TEST(IcmpEcho, ExaminingDatagrams)
{
    const std::uint16_t expected = 3489;
    const struct {
        const char* name;
        std::string datagram;
        bool matched;
        TReplyStatusTypes outcome;
        std::uint8_t type;
    } rows[] = {
        {"echo reply", ipHeader() + icmp(0, expected), true, TReplyStatusTypes::echoReceived, 0},
        {"own request on the loopback", ipHeader() + icmp(8, expected), false, TReplyStatusTypes::failed, 0},
        {"unreachable", report(3, expected), true, TReplyStatusTypes::unreachable, 3},
        {"time exceeded", report(11, expected), true, TReplyStatusTypes::ttlExpired, 11},
        {"another echo", ipHeader() + icmp(0, expected + 1), false, TReplyStatusTypes::failed, 0},
        {"report on another echo", report(3, 7), false, TReplyStatusTypes::failed, 0},
        {"report quoting too little", report(3, expected).substr(0, 40), false, TReplyStatusTypes::failed, 0},
    };
    for (const auto& r : rows) {
        TReplyStatus status;
        // Set beforehand because the unmatched rows expect to find this value after the call.
        status.outcome = TReplyStatusTypes::failed;
        EXPECT_EQ(examineEchoDatagram(r.datagram, expected, status), r.matched) << r.name;
        EXPECT_EQ(status.outcome, r.outcome) << r.name;
        if (r.matched) {
            // The count is the size of the whole datagram, IP header included, and not the total
            // length field, which says 84 in every row.
            EXPECT_EQ(status.byteCount, static_cast<int>(r.datagram.size())) << r.name;
            EXPECT_EQ(status.sourceAddress, "192.168.1.1") << r.name;
            EXPECT_EQ(status.timeToLive, 57) << r.name;
            EXPECT_EQ(status.icmpType, r.type) << r.name;
            EXPECT_EQ(status.sequence, expected) << r.name;
        }
    }

    TReplyStatus status;
    // An empty datagram stands for a wait that ran out. It counts as a match, so the caller gets a
    // finished status with the expected sequence number and no sender.
    EXPECT_TRUE(examineEchoDatagram("", expected, status));
    EXPECT_EQ(status.outcome, TReplyStatusTypes::timedOut);
    EXPECT_EQ(status.sourceAddress, "0.0.0.0");
    EXPECT_EQ(status.byteCount, 0);
    EXPECT_EQ(status.timeToLive, 0);
    EXPECT_EQ(status.sequence, expected);
}

TEST(IcmpEcho, ExaminingRejectsShortAndForeignDatagrams)
{
    const struct {
        std::string datagram;
        const char* error;
    } rows[] = {
        {(ipHeader() + icmp(0, 3489)).substr(0, 27), "Not enough bytes received"},
        {hexBytes("4F 00 00 00") + std::string(40, '\0'), "Not enough bytes received"}, // 60-byte header claimed
        {hexBytes("40 00 00 00 00 00 00 00 00 00"), "Not enough bytes received"},    // shorter than any header
        {ipHeader() + icmp(5, 3489), "Non-echo type response received"},
        {ipHeader() + icmp(13, 3489), "Non-echo type response received"},
    };
    // These inputs throw, where another echo's datagram only returns false. The first row is 27
    // bytes, one short of a 20-byte IP header plus an 8-byte ICMP header. Type 5 throws here
    // although echoDatagramPeer merely reports it as unknown.
    for (const auto& r : rows) {
        TReplyStatus status;
        try {
            examineEchoDatagram(r.datagram, 3489, status);
            ADD_FAILURE() << "no error for " << toHex(r.datagram);
        } catch (const IcmpError& e) {
            EXPECT_STREQ(e.what(), r.error);
        }
    }
}

class IcmpClientTest : public ::testing::TestWithParam<IcmpSocketKind> {
protected:
    // Runs once before the first test of the suite, so all tests share these addresses and kernel
    // settings. A test that changes a setting has to put it back.
    static void SetUpTestSuite()
    {
        addAddress("10.10.10.4/32");
        addSilentSubnet("10.20.0.0/16");
        addUnreachableSubnet("10.51.0.0/16");
        addTtlExpiringSubnet("10.52.0.0/16");
        // Lets the unprivileged ICMP datagram socket be tried inside this namespace.
        ASSERT_EQ(sh("sysctl -q -w net.ipv4.ping_group_range='0 2147483647'"), 0);
    }

    TIdIcmpClient client;
    std::vector<TReplyStatus> replies;

    void SetUp() override
    {
        client.socketKind = GetParam();
        client.Port = 7;
        // Short, so that the tests which wait for a timeout end quickly; tests that need more room
        // for an answer raise it.
        client.ReceiveTimeout = 300;
        // The tests read the replies right after runEcho, so they rely on the callback having run
        // before it returns.
        client.OnReply = [this](TIdIcmpClient& sender, const TReplyStatus& status) {
            EXPECT_EQ(&sender, &client);
            replies.push_back(status);
        };
    }
};

TEST_P(IcmpClientTest, EchoToANamespaceAddress)
{
    client.Host = "10.10.10.4";
    client.ReceiveTimeout = 2000;
    // A second argument of 0 takes the number from the client's sequenceNumber; any other value,
    // such as 60000 further down, is sent as given.
    client.runEcho("", 0);
    ASSERT_EQ(replies.size(), 1u);
    const TReplyStatus& r = replies[0];
    EXPECT_EQ(r.outcome, TReplyStatusTypes::echoReceived);
    EXPECT_EQ(r.sourceAddress, "10.10.10.4");
    EXPECT_EQ(r.sequence, 3489);
    // The reply itself, never the station's own request that a raw socket sees on the loopback.
    EXPECT_EQ(r.icmpType, 0);
    EXPECT_EQ(r.timeToLive, 64);
    // 20 bytes of IP header plus the 52-byte message. Linux hands over no IP header on an ICMP
    // datagram socket, yet the same count is expected for both kinds.
    EXPECT_EQ(r.byteCount, 72);
    EXPECT_LT(r.roundTripMs, 2000u);
    // The automatic kind is expected to end up with a raw socket, so this test needs the right to
    // open one.
    EXPECT_EQ(client.usesRawSocket(), GetParam() != IcmpSocketKind::datagram);
    EXPECT_EQ(client.lastReply.sequence, 3489);
    EXPECT_EQ(client.sequenceNumber, 3490);
}

TEST_P(IcmpClientTest, SilentAddressTimesOut)
{
    client.Host = "10.20.3.3";
    client.runEcho("", 0);
    ASSERT_EQ(replies.size(), 1u);
    const TReplyStatus& r = replies[0];
    EXPECT_EQ(r.outcome, TReplyStatusTypes::timedOut);
    EXPECT_EQ(r.sourceAddress, "0.0.0.0");
    EXPECT_EQ(r.timeToLive, 0);
    EXPECT_EQ(r.byteCount, 0);
    // Leaves 5 ms of tolerance below the 300 ms timeout.
    EXPECT_GE(r.roundTripMs, 295u);
    EXPECT_LT(r.roundTripMs, 1000u);
}

TEST_P(IcmpClientTest, RouterReportsQuotingTheRequest)
{
    client.ReceiveTimeout = 2000;
    client.Host = "10.51.1.1";
    client.runEcho("", 0);
    client.Host = "10.52.1.1";
    client.runEcho("", 0);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].outcome, TReplyStatusTypes::unreachable);
    EXPECT_EQ(replies[0].icmpType, 3);
    // The status names the router that sent the report, not the address that was pinged.
    EXPECT_EQ(replies[0].sourceAddress, "169.254.250.1");
    EXPECT_EQ(replies[0].sequence, 3489);
    EXPECT_EQ(replies[1].outcome, TReplyStatusTypes::ttlExpired);
    EXPECT_EQ(replies[1].icmpType, 11);
    // A report completes an echo just as a reply does, so the number has moved on by one.
    EXPECT_EQ(replies[1].sequence, 3490);
    EXPECT_EQ(replies[1].sourceAddress, "169.254.250.1");
}

TEST_P(IcmpClientTest, SequenceNumbersAdvanceOnlyWithCompletedEchoes)
{
    client.Host = "10.10.10.4";
    client.runEcho("", 0);
    client.runEcho("", 0);
    // Names under .invalid are reserved and never resolve. The failed call adds no reply and uses
    // up no number, so the next echo gets 3491.
    client.Host = "no-such-host.invalid";
    EXPECT_THROW(client.runEcho("", 0), SocketError);
    client.Host = "LOCALHOST";
    client.runEcho("", 0);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].sequence, 3489);
    EXPECT_EQ(replies[1].sequence, 3490);
    EXPECT_EQ(replies[2].sequence, 3491);
    EXPECT_EQ(replies[2].sourceAddress, "127.0.0.1");
    client.runEcho("", 60000);
    EXPECT_EQ(replies.back().sequence, 60000);
    client.sequenceNumber = 65535;
    client.runEcho("", 0);
    EXPECT_EQ(client.sequenceNumber, 0) << "wraps at 65536";
}

// Where nothing answers the echo, seeing the station's own request on the loopback is no answer:
// with the system's echo replies off, an echo to one of the station's own addresses times out.
TEST_P(IcmpClientTest, OwnRequestIsNoReply)
{
    ASSERT_EQ(sh("sysctl -q -w net.ipv4.icmp_echo_ignore_all=1"), 0);
    client.Host = "10.10.10.4";
    client.runEcho("", 0);
    // Restored before the next ASSERT, which would leave the test early and keep echo replies off
    // for those that follow.
    ASSERT_EQ(sh("sysctl -q -w net.ipv4.icmp_echo_ignore_all=0"), 0);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].outcome, TReplyStatusTypes::timedOut);
    EXPECT_EQ(replies[0].sourceAddress, "0.0.0.0");
}

// Echoes of many waiters at once through the one socket: each gets its own answer, whatever order
// the answers come in, and a cancel of one waiter's work ends its wait at once.
TEST_P(IcmpClientTest, ManyWaitersShareTheSocketAndACancelEndsAWait)
{
    constexpr int waiters = 40;
    std::vector<std::thread> threads;
    // Sized in advance so that each thread writes only its own element; no lock is needed, as the
    // results are read after the joins.
    std::vector<TReplyStatus> results(waiters);
    for (int i = 0; i < waiters; ++i)
        threads.emplace_back([&, i] {
            TIdIcmpClient c;
            c.socketKind = GetParam();
            c.ReceiveTimeout = 2000;
            // Every waiter with the same sequence number: the peer tells the answers apart.
            c.Host = "127.0.0." + std::to_string(i + 1);
            c.runEcho("", 0);
            results[i] = c.lastReply;
        });
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < waiters; ++i) {
        EXPECT_EQ(results[i].outcome, TReplyStatusTypes::echoReceived) << i;
        EXPECT_EQ(results[i].sourceAddress, "127.0.0." + std::to_string(i + 1)) << i;
    }

    CancelSource source;
    std::atomic<int> code {0};
    std::thread waiter([&] {
        // runEcho takes no token, so the scope has to be opened on the waiting thread, around the
        // call it should cancel.
        CancelScope scope(source.token());
        TIdIcmpClient c;
        c.socketKind = GetParam();
        // Far beyond the 500 ms allowed below, so a timeout cannot pass for a cancel.
        c.ReceiveTimeout = 10000;
        c.Host = "10.20.3.4";
        try {
            c.runEcho("", 0);
        } catch (const SocketError& e) {
            code = e.code();
        }
    });
    // Gives the waiter time to get into its wait before the cancel comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = std::chrono::steady_clock::now();
    source.cancel();
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    // Stays 0 if the echo ends without a SocketError, so this also proves that the cancel was
    // reported as an error.
    EXPECT_EQ(code, ECANCELED);
}

// The automatic kind is labelled "raw" because that is the socket the tests expect it to choose.
INSTANTIATE_TEST_SUITE_P(Sockets, IcmpClientTest,
                         ::testing::Values(IcmpSocketKind::automatic, IcmpSocketKind::datagram),
                         [](const auto& info) { return info.param == IcmpSocketKind::automatic ? "raw" : "datagram"; });
