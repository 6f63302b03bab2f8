/*
 * Tests the network test helpers themselves, inside the private namespace they run in. One UDP
 * probe folds its three outcomes into an int: positive for a reply, 0 for silence, negative errno
 * for a failure, and the tests assert on that sign and value. Local addresses are added before an
 * agent or responder is given them.
 */
#include "support/netns.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace vireo::test;

namespace {

// The inode identifies the namespace, so two processes share one when the numbers match. A failed
// stat is recorded and yields 0.
ino_t namespaceOf(const char* path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path, &st), 0) << path;
    return st.st_ino;
}

// Sends one datagram to address:port from a connected socket and waits up to `ms` for anything back.
// Returns the received byte count, 0 on silence, or -errno (a connected UDP socket reports ICMP errors).
int probe(const std::string& address, int port, int ms)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    int result = 0;
    // Connecting a UDP socket sends nothing but looks up the route, so a missing route already
    // fails here.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::send(fd, "x", 1, 0) != 1) {
        result = -errno;
    } else {
        pollfd pfd {fd, POLLIN, 0};
        // poll also wakes for a pending socket error, which recv then returns as -1 with errno
        // set.
        if (::poll(&pfd, 1, ms) > 0) {
            char buf[512];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            result = n < 0 ? -errno : static_cast<int>(n);
        }
    }
    ::close(fd);
    return result;
}

} // namespace

TEST(NetnsFixture, RunsInANamespaceOfItsOwnWithOnlyLoopback)
{
    ASSERT_TRUE(inPrivateNetwork());
    std::string parent = "/proc/" + std::to_string(::getppid()) + "/ns/net";
    EXPECT_NE(namespaceOf("/proc/self/ns/net"), namespaceOf(parent.c_str()));
    std::string links = shOutput("ip -o link show");
    EXPECT_NE(links.find("lo:"), std::string::npos);
    EXPECT_NE(links.find("UP"), std::string::npos) << links;
    // No route leaves the namespace: sending to an outside address fails at once.
    EXPECT_EQ(probe("192.0.2.1", 161, 100), -ENETUNREACH);
}

TEST(NetnsFixture, AgentAnswersWithItsOptionsAndKeepsContactWritable)
{
    addAddress("10.10.10.4/32");
    AgentOptions options;
    options.address = "10.10.10.4";
    options.sysName = "core-router";
    options.sysContact = "noc@vireo.test";
    SnmpAgent agent(options);
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.5.0"), "core-router");
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.4.0"), "noc@vireo.test");
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.2.0"), ".1.3.6.1.4.1.8072.3.2.10");

    std::string out = snmpTool("snmpset", "-v1 -t 0.5 -r 0 -c private " + agent.peer() + " 1.3.6.1.2.1.1.4.0 s ops");
    EXPECT_NE(out.find("ops"), std::string::npos) << out;
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.4.0"), "ops");
    out = snmpTool("snmpset", "-v1 -t 0.5 -r 0 -c public " + agent.peer() + " 1.3.6.1.2.1.1.4.0 s nope");
    EXPECT_NE(out.find("Error"), std::string::npos) << out;

    // start takes no options, so the name must come from those kept since construction.
    agent.stop();
    EXPECT_FALSE(agent.running());
    agent.start();
    EXPECT_EQ(agent.get("1.3.6.1.2.1.1.5.0"), "core-router");
}

TEST(NetnsFixture, SilentSubnetNeverAnswersWhileLocalAddressesInsideStillDo)
{
    addSilentSubnet("10.20.0.0/16");
    // This /32 lies inside the silent /16 and must win as the more specific address.
    addAddress("10.20.0.9/32");
    EXPECT_EQ(probe("10.20.0.7", 161, 400), 0);

    UdpResponder echo("10.20.0.9", 0, [](const Datagram& d) { return std::optional<std::string>("re:" + d.bytes); });
    // The probe's single x comes back as re:x, which is 4 bytes.
    EXPECT_EQ(probe("10.20.0.9", echo.port(), 1000), 4);
    EXPECT_EQ(echo.requestCount(), 1);
    ASSERT_EQ(echo.requests().size(), 1u);
    EXPECT_EQ(echo.requests()[0].address, "10.20.0.9");
}

TEST(NetnsFixture, ClosedPortDrawsPortUnreachable)
{
    EXPECT_EQ(probe("127.0.0.1", 9, 1000), -ECONNREFUSED);
}
