#pragma once

// Bursts of SNMPv1 traps for the trap intake tests and the trap load bench: Net-SNMP's snmptrap costs a process start per
// trap (about 10 ms), too slow for a burst of thousands, so the bursts are encoded here in the form
// snmptrap sends (community "public", enterprise 1.3.6.1.4.1.8072.3.2.10, one binding
// ifIndex.2 = 2), each with its sequence number as time-stamp so the order can be read back.
// Only ever sent to 127.0.0.1 inside the test's private network namespace.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace vireo::test {

inline std::string berItem(unsigned char tag, const std::string& content)
{
    return std::string(1, static_cast<char>(tag)) + static_cast<char>(content.size()) + content;
}

// A non-negative number in the fewest bytes, a leading zero byte where the top bit is set.
inline std::string berUnsigned(unsigned char tag, std::uint32_t value)
{
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), static_cast<char>(value & 0xff));
        value >>= 8;
    } while (value);
    if (static_cast<unsigned char>(bytes[0]) & 0x80)
        bytes.insert(bytes.begin(), '\0');
    return berItem(tag, bytes);
}

// One v1 trap from agent 10.10.10.<agentLastByte> with the given generic code and time-stamp.
inline std::string v1TrapDatagram(int agentLastByte, int generic, std::uint32_t ticks)
{
    const std::string enterprise("\x2b\x06\x01\x04\x01\xbf\x08\x03\x02\x0a", 10);
    const std::string agent{'\x0a', '\x0a', '\x0a', static_cast<char>(agentLastByte)};
    const std::string ifIndex2("\x2b\x06\x01\x02\x01\x02\x02\x01\x01\x02", 10);
    const std::string bindings = berItem(0x30, berItem(0x30, berItem(0x06, ifIndex2) + berUnsigned(0x02, 2)));
    const std::string pdu = berItem(0x06, enterprise) + berItem(0x40, agent) + berUnsigned(0x02, generic) +
        berUnsigned(0x02, 0) + berUnsigned(0x43, ticks) + bindings;
    return berItem(0x30, berUnsigned(0x02, 0) + berItem(0x04, "public") + berItem(0xa4, pdu));
}

// Sends traps 0..count-1 to 127.0.0.1:`port`, `perSecond` a second, from one socket (so they
// arrive in this order); `trap(i)` gives each datagram. `keepGoing` may end the burst early.
inline void sendTrapBurst(int count, int perSecond, const std::function<std::string(int)>& trap,
                          const std::function<bool()>& keepGoing = {}, int port = 162)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count && (!keepGoing || keepGoing()); ++i) {
        std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(i) * 1000000 / perSecond));
        const std::string d = trap(i);
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    ::close(fd);
}

// Datagrams the kernel dropped at the socket bound to the UDP port (its receive buffer was full);
// -1 when no such socket is open.
inline long long udpPortDrops(int port = 162)
{
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ":%04X", port);
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local;
        fields >> slot >> local;
        if (local.size() >= 5 && local.substr(local.size() - 5) == suffix) {
            std::string field, last;
            while (fields >> field)
                last = field;
            return std::stoll(last);
        }
    }
    return -1;
}

} // namespace vireo::test
