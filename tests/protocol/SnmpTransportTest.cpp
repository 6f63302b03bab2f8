/*
 * Runs TIdSNMP against real UDP sockets to pin down what an exchange or a trap wait returns,
 * throws and leaves in its records. Tests that send a request fill requestMsg through prepareGet,
 * call exchange(), then check the result and the message fields. The other end is a loopback
 * responder whose callback builds the answer, a trap sender, or a subnet set up to stay silent,
 * where a time-out, an interrupt or a cancel has to end the wait. Addresses and subnets must be
 * added before the code that uses them.
 */
#include "protocol/Ber.h"
#include "protocol/CancelToken.h"
#include "protocol/SocketError.h"
#include "protocol/TIdSNMP.h"
#include "support/HexBytes.h"
#include "support/netns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vireo::test;

namespace {

// noSuchName (error-status 2) for the request, its binding echoed with NULL.
std::optional<std::string> errorStatusTwo(const Datagram& request)
{
    // The answer depends on nothing but the request bytes, so a test can call this again with the
    // recorded datagram and compare the result byte for byte with what the client received.
    TIdSNMP codec;
    codec.requestMsg.parseResponse(request.bytes);
    TSNMPInfo& out = codec.responseMsg;
    out.reset();
    out.pduType = 0xA2;
    out.requestId = codec.requestMsg.requestId;
    out.errorStatus = 2;
    out.errorIndex = 1;
    out.addBinding("1.3.6.1.2.1.1.5.0", "", 0x05);
    return out.encode();
}

// Leaves requestId unset: the exchange draws one. The reset has to come first, since it would wipe
// the host, port and binding; a client that is used again also needs it so that old bindings do
// not pile up.
void prepareGet(TIdSNMP& client, const std::string& host, int port)
{
    client.requestMsg.reset();
    client.requestMsg.host = host;
    client.requestMsg.port = port;
    client.requestMsg.addBinding("1.3.6.1.2.1.1.5.0", "", 0x04);
    // 160 is 0xA0, the GetRequest tag; the binding above carries an empty octet string (0x04) as
    // its placeholder value.
    client.requestMsg.pduType = 160;
}

} // namespace

TEST(SnmpTransport, ErrorResponseReturnsFalseButKeepsItsBindings)
{
    UdpResponder peer("127.0.0.1", 0, errorStatusTwo);
    TIdSNMP client;
    client.ReceiveTimeout = 2000;
    prepareGet(client, "LOCALHOST", peer.port());
    EXPECT_FALSE(client.exchange());
    EXPECT_EQ(client.responseMsg.errorStatus, 2);
    EXPECT_EQ(client.responseMsg.valueCount(), 1);
    EXPECT_NE(client.requestMsg.requestId, 0);
    EXPECT_EQ(client.responseMsg.requestId, client.requestMsg.requestId);
    EXPECT_EQ(client.requestMsg.host, "127.0.0.1") << "the answer's source is written back";
    EXPECT_EQ(client.requestMsg.port, peer.port());
    EXPECT_EQ(client.responseMsg.packet, *errorStatusTwo(peer.requests().at(0)));
}

TEST(SnmpTransport, NothingArrivingLeavesEmptyRecords)
{
    addSilentSubnet("10.40.0.0/16");
    TIdSNMP client;
    client.ReceiveTimeout = 200;
    prepareGet(client, "10.40.1.1", 161);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.exchange());
    // Allows 5 ms less than the 200 ms time-out, so clock granularity does not fail the test,
    // while an early return still does.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(195));
    EXPECT_EQ(client.responseMsg.valueCount(), 0);
    // The request's own host and port are cleared too, so a caller must fill them in again before
    // it repeats a request that timed out.
    EXPECT_EQ(client.requestMsg.host, "");
    EXPECT_EQ(client.requestMsg.port, 0);

    client.trapMsg.host = "stale";
    EXPECT_FALSE(client.awaitTrap());
    EXPECT_EQ(client.trapMsg.host, "");
    EXPECT_EQ(client.trapMsg.port, 0);
    // 164 is 0xA4, the v1 Trap tag, which the record carries even when no trap came.
    EXPECT_EQ(client.trapMsg.pduType, 164);
}

TEST(SnmpTransport, TrapFromNetSnmpIsReceivedAndParsed)
{
    addAddress("10.10.10.9/32");
    TIdSNMP receiver;
    receiver.ReceiveTimeout = 3000;
    receiver.bindPort(1162);
    EXPECT_TRUE(receiver.Active());
    // The time stamp 4294967290 is 2^32 - 6 and the counter 4294967295 is 2^32 - 1; both would
    // turn negative if they passed through a signed 32-bit integer.
    ASSERT_EQ(sendV1Trap("10.10.10.9:1162", "trapcom", "1.3.6.1.4.1.8072.2.3", "10.0.0.5", 6, 17, 4294967290u,
                         {{"1.3.6.1.2.1.1.5.0", "s", "edge router"},
                          {"1.3.6.1.2.1.2.2.1.8.3", "i", "-2"},
                          {"1.3.6.1.2.1.4.20.1.1.10.0.0.5", "a", "10.0.0.5"},
                          {"1.3.6.1.2.1.2.2.1.10.3", "c", "4294967295"}}),
              0);
    ASSERT_TRUE(receiver.awaitTrap());
    const TSNMPInfo& trap = receiver.trapMsg;
    // The host is the agent address carried inside the v1 trap, not the source address of the
    // datagram.
    EXPECT_EQ(trap.host, "10.0.0.5");
    EXPECT_GT(trap.port, 0);
    EXPECT_EQ(trap.community, "trapcom");
    EXPECT_EQ(trap.enterprise, "1.3.6.1.4.1.8072.2.3");
    EXPECT_EQ(trap.genericTrap, 6);
    EXPECT_EQ(trap.specificTrap, 17);
    EXPECT_EQ(trap.timeStamp, 4294967290u);
    ASSERT_EQ(trap.valueCount(), 4);
    EXPECT_EQ(trap.oidList[0], "1.3.6.1.2.1.1.5.0");
    EXPECT_EQ(trap.valueAt(0), "edge router");
    EXPECT_EQ(trap.valueAt(1), "-2");
    EXPECT_EQ(trap.valueAt(2), "10.0.0.5");
    EXPECT_EQ(trap.valueAt(3), "4294967295");
    EXPECT_EQ(trap.valueList[3].tag, 0x41);

    // The first receiver is still in scope and holds port 1162, which is what makes this bind
    // fail.
    TIdSNMP second;
    try {
        second.bindPort(1162);
        FAIL() << "a port in use must not bind";
    } catch (const SocketError& e) {
        EXPECT_EQ(e.code(), EADDRINUSE);
        EXPECT_STREQ(e.what(), "Address already in use");
    }
}

TEST(SnmpTransport, InterruptedWaitReturnsAsIfNothingArrived)
{
    TIdSNMP receiver;
    receiver.ReceiveTimeout = 10000;
    receiver.bindPort(1163);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        receiver.interruptReceive();
    });
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(receiver.awaitTrap());
    stopper.join();
    // Half the 10 s time-out: a wait that ignored the interrupt would last twice as long and fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(receiver.trapMsg.host, "");
    EXPECT_EQ(receiver.trapMsg.port, 0);
    // Later waits, an exchange's included, end at once instead of spinning until their time-out.
    prepareGet(receiver, "127.0.0.1", 9);
    t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(receiver.exchange());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// The thread's cancel token ends a request's or a trap receiver's wait at once, however long its
// time-out; the wait fails with ECANCELED instead of reporting that nothing came. A token already
// cancelled ends the next wait before it starts.
TEST(SnmpTransport, CancelOfTheWorkEndsItsWaitAtOnce)
{
    addSilentSubnet("10.43.0.0/16");
    for (const bool trap : {false, true}) {
        // A new source for each pass, because a cancelled token stays cancelled and would end the
        // second pass before its wait began.
        CancelSource source;
        std::atomic<int> code {0};
        std::atomic<bool> waiting {false};
        std::thread work([&] {
            // The scope must be opened inside the worker, since the token applies to the thread
            // that opens it.
            CancelScope scope(source.token());
            TIdSNMP client;
            client.ReceiveTimeout = 10000;
            prepareGet(client, "10.43.1.1", 161);
            try {
                waiting = true;
                if (trap)
                    client.awaitTrap();
                else
                    client.exchange();
            } catch (const SocketError& e) {
                code = e.code();
            }
        });
        while (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The flag is raised just before the call, not inside the wait, so this pause gives the
        // worker time to block in its receive.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto t0 = std::chrono::steady_clock::now();
        source.cancel();
        work.join();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << (trap ? "trap" : "request");
        EXPECT_EQ(code, ECANCELED) << (trap ? "trap" : "request");

        // Now the test's own thread takes the cancelled token. The scope is declared after the
        // source and is therefore destroyed before it at the end of each pass.
        CancelScope scope(source.token());
        TIdSNMP again;
        again.ReceiveTimeout = 10000;
        prepareGet(again, "10.43.1.1", 161);
        const auto t1 = std::chrono::steady_clock::now();
        EXPECT_THROW(again.exchange(), SocketError);
        EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::milliseconds(500));
    }
}

TEST(SnmpTransport, StrayDatagramsDoNotHoldAReceivePastItsTimeOut)
{
    // The request goes where nothing answers, while another sender keeps the client's port busy.
    addSilentSubnet("10.41.0.0/16");
    TIdSNMP client;
    client.ReceiveTimeout = 300;
    client.bindPort(1164);
    std::atomic<bool> flooding {true};
    // Two senders of batches keep the port busy while the client reads datagrams one by one.
    const auto flood = [&] {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(1164);
        char stray[] = "stray";
        iovec data {stray, sizeof stray};
        mmsghdr batch[64] {};
        // All 64 messages share one address and one buffer, which is fine because sending just
        // reads them. Each datagram is 6 bytes, the terminating zero included.
        for (mmsghdr& m : batch) {
            m.msg_hdr.msg_name = &to;
            m.msg_hdr.msg_namelen = sizeof to;
            m.msg_hdr.msg_iov = &data;
            m.msg_hdr.msg_iovlen = 1;
        }
        while (flooding)
            ::sendmmsg(fd, batch, 64, 0);
        ::close(fd);
    };
    std::thread flood1(flood), flood2(flood);
    prepareGet(client, "10.41.1.1", 161);
    std::atomic<bool> ended {false};
    // Starts as true so that the final check proves the exchange stored false. It needs no atomic
    // because it is read after the join of the thread that writes it.
    bool answered = true;
    const auto t0 = std::chrono::steady_clock::now();
    // The exchange runs in its own thread so that one which never ends under the flood shows up as
    // a failure after 10 s instead of hanging the test.
    std::thread receive([&] {
        answered = client.exchange();
        ended = true;
    });
    while (!ended && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto waited = std::chrono::steady_clock::now() - t0;
    // Must be read before the flood stops: once the port falls quiet, even a receive that overran
    // its time-out could finish and look correct.
    const bool endedDuringTheFlood = ended;
    flooding = false;
    flood1.join();
    flood2.join();
    receive.join();
    EXPECT_TRUE(endedDuringTheFlood);
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_FALSE(answered);
    EXPECT_EQ(client.responseMsg.valueCount(), 0);
}

namespace {

// Bytes waiting in the receive queue of the UDP socket bound to the local port (this namespace's
// /proc/net/udp), or -1 without such a socket.
long udpReceiveQueue(int port)
{
    // The first line holds column titles. In the others the second field is address:port and the
    // fifth is send queue:receive queue, all in hexadecimal: "0100007F:048D" gives port 1165, and
    // a queue field "00000000:00000300" gives 768.
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) == port)
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

} // namespace

TEST(SnmpTransport, ReceivePastItsDeadlineLeavesStrayDatagramsQueued)
{
    // Stray datagrams wait at the client's port before its request goes out; with no time left the
    // receive reads one and gives up instead of draining the queue past its deadline.
    addSilentSubnet("10.42.0.0/16");
    TIdSNMP client;
    client.ReceiveTimeout = 0;
    client.bindPort(1165);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(1165);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(::sendto(fd, "stray", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 5);
    ::close(fd);
    // Confirms that datagrams really are queued; without this the check after the exchange could
    // not tell a drained queue from one that was never filled.
    ASSERT_GT(udpReceiveQueue(1165), 0);
    prepareGet(client, "10.42.1.1", 161);
    EXPECT_FALSE(client.exchange());
    EXPECT_GT(udpReceiveQueue(1165), 0) << "the receive drained every stray datagram past its deadline";
}

TEST(SnmpTransport, DatagramLargerThanTheBufferIsAReceiveError)
{
    // The 300-byte answer exceeds the client's 100-byte buffer, and the exchange must throw
    // instead of handing on a cut-off message.
    UdpResponder peer("127.0.0.1", 0, [](const Datagram&) { return std::optional<std::string>(std::string(300, 'x')); });
    TIdSNMP client;
    client.ReceiveTimeout = 2000;
    client.BufferSize = 100;
    prepareGet(client, "127.0.0.1", peer.port());
    EXPECT_THROW(client.exchange(), SocketError);
}

TEST(SnmpTransport, UnknownHostNameIsAnError)
{
    TIdSNMP client;
    // The .invalid top-level domain is reserved and never resolves, so the failure comes from the
    // name lookup, before a request can be sent.
    prepareGet(client, "no-such-host.invalid", 161);
    EXPECT_THROW(client.exchange(), SocketError);
}

TEST(SnmpTransport, ActiveCreatesAndClosesTheSocket)
{
    TIdSNMP client;
    EXPECT_FALSE(client.Active());
    client.setActive(true);
    EXPECT_TRUE(client.Active());
    client.setActive(false);
    EXPECT_FALSE(client.Active());
}
