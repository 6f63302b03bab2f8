/*
 * Gives a test one loopback UDP socket to send datagrams from and await answers on. The
 * constructor binds it, and send() and reply() share the descriptor, so answers to a datagram's
 * source port arrive where reply() reads.
 */
#include "support/UdpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vireo::test {

UdpPeer::UdpPeer()
{
    if (!inPrivateNetwork())
        throw std::runtime_error("UdpPeer outside the test's private network namespace");
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one at bind; getsockname then tells which.
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof local;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
        throw std::runtime_error("UdpPeer: no socket");
    port_ = ntohs(local.sin_port);
}

UdpPeer::~UdpPeer()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void UdpPeer::send(const std::string& bytes, int toPort) const
{
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(toPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("UdpPeer: send failed");
}

std::optional<Datagram> UdpPeer::reply(int ms) const
{
    pollfd pfd {fd_, POLLIN, 0};
    if (::poll(&pfd, 1, ms) != 1)
        return std::nullopt;
    // Larger than the 65507 bytes a UDP datagram over IPv4 can carry, so none is cut off.
    char buffer[65536];
    sockaddr_in from {};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
    // Only a negative count is a failure: 0 is an empty datagram and is returned as one.
    if (n < 0)
        return std::nullopt;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
    return Datagram {std::string(buffer, static_cast<std::size_t>(n)), address, ntohs(from.sin_port)};
}

} // namespace vireo::test
