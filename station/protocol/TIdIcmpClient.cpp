#include "protocol/TIdIcmpClient.h"

#include "protocol/CancelToken.h"
#include "protocol/HostAddress.h"
#include "protocol/IcmpEcho.h"
#include "protocol/SocketError.h"
#include "protocol/TickCount.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t receiveBufferSize = 1024;
constexpr int echoTimeToLive = 128;

// An IPv4 header in front of an ICMP message read from a datagram socket.
std::string synthesiseIpHeader(std::size_t payload, std::uint8_t ttl, std::uint32_t source, std::uint32_t destination)
{
    std::string h(20, '\0');
    const std::size_t total = 20 + payload;
    h[0] = 0x45;
    h[2] = static_cast<char>(total >> 8);
    h[3] = static_cast<char>(total & 0xFF);
    h[8] = static_cast<char>(ttl);
    h[9] = 1;
    std::memcpy(&h[12], &source, 4);
    std::memcpy(&h[16], &destination, 4);
    return h;
}

} // namespace

TIdIcmpClient::~TIdIcmpClient()
{
    closeSocket();
}

void TIdIcmpClient::openSocket()
{
    if (fd_ >= 0)
        return;
    int err = 0;
    if (socketKind != IcmpSocketKind::datagram) {
        fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, Protocol);
        raw_ = fd_ >= 0;
        err = errno;
        if (fd_ < 0 && socketKind == IcmpSocketKind::raw)
            throw SocketError(err);
    }
    if (fd_ < 0) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd_ < 0)
            throw SocketError(errno);
        int on = 1;
        // TTL of each reply, and ICMP error reports that the datagram socket keeps apart.
        ::setsockopt(fd_, SOL_IP, IP_RECVTTL, &on, sizeof on);
        ::setsockopt(fd_, SOL_IP, IP_RECVERR, &on, sizeof on);
    }
}

void TIdIcmpClient::closeSocket()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void TIdIcmpClient::runEcho(const std::string& text, std::uint16_t sequence)
{
    startEcho(text, sequence);
    endEcho(waitForReply());
}

void TIdIcmpClient::startEcho(const std::string& text, std::uint16_t sequence)
{
    if (sequence != 0)
        sequenceNumber = sequence;
    identifier_ = static_cast<std::uint16_t>(::getpid() & 0xFFFF);
    const std::string request = buildEchoRequest(identifier_, sequenceNumber, tickCount(), text);
    startTick_ = tickCount();

    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr = resolveHost(Host);
    to.sin_port = htons(static_cast<std::uint16_t>(Port));
    destination_ = to.sin_addr.s_addr;
    openSocket();
    int ttl = echoTimeToLive;
    if (::setsockopt(fd_, SOL_IP, IP_TTL, &ttl, sizeof ttl) != 0)
        throw SocketError(errno);
    if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
        throw SocketError(errno);
    pending_ = TReplyStatus {};
    pending_.outcome = TReplyStatusTypes::failed;
}

bool TIdIcmpClient::takeReply()
{
    const std::string datagram = readDatagram();
    // Datagrams of other echoes are skipped.
    return !datagram.empty() && answersThisEcho(datagram) && examineEchoDatagram(datagram, sequenceNumber, pending_);
}

void TIdIcmpClient::endEcho(bool settled)
{
    if (!settled)
        examineEchoDatagram(std::string(), sequenceNumber, pending_);
    const std::uint32_t now = tickCount();
    const std::uint32_t elapsed = now >= startTick_ ? now - startTick_ : (4294967295u - startTick_) + now;
    closeSocket();
    lastReply = pending_;
    lastReply.roundTripMs = elapsed;
    if (OnReply)
        OnReply(*this, lastReply);
    ++sequenceNumber;
}

bool TIdIcmpClient::answersThisEcho(const std::string& datagram) const
{
    std::uint32_t address = 0;
    std::uint16_t identifier = 0;
    return echoDatagramPeer(datagram, address, identifier) && address == destination_ &&
        (!raw_ || identifier == identifier_);
}

bool TIdIcmpClient::waitForReply()
{
    const std::uint32_t start = tickCount();
    for (;;) {
        const std::int64_t left =
            static_cast<std::int64_t>(ReceiveTimeout) - static_cast<std::uint32_t>(tickCount() - start);
        if (left <= 0)
            return false;
        pollfd pfd {fd_, POLLIN, 0};
        // A cancel of the work ends the wait at once (ECANCELED).
        int ready = currentCancelToken().poll(&pfd, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR)
            throw SocketError(errno);
        if (ready == 0)
            return false;
        if (ready > 0 && takeReply())
            return true;
    }
}

std::string TIdIcmpClient::readDatagram()
{
    char buffer[receiveBufferSize];
    if (raw_) {
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                return std::string();
            throw SocketError(errno);
        }
        return std::string(buffer, static_cast<std::size_t>(n));
    }

    char control[512];
    sockaddr_in source {};
    iovec iov {buffer, sizeof buffer - 20};
    msghdr msg {};
    msg.msg_name = &source;
    msg.msg_namelen = sizeof source;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_, &msg, MSG_DONTWAIT);
    if (n >= 0) {
        std::uint8_t ttl = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_TTL) {
                int value = 0;
                std::memcpy(&value, CMSG_DATA(c), sizeof value);
                ttl = static_cast<std::uint8_t>(value);
            }
        }
        return synthesiseIpHeader(static_cast<std::size_t>(n), ttl, source.sin_addr.s_addr, 0) +
            std::string(buffer, static_cast<std::size_t>(n));
    }
    if (errno == EAGAIN || errno == EINTR)
        return std::string();

    // An ICMP error about our request: rebuild the report as a raw socket would show it, quoting an
    // IPv4 header and the first 8 bytes of the request the system kept for us.
    msg.msg_name = nullptr;
    msg.msg_namelen = 0;
    msg.msg_controllen = sizeof control;
    n = ::recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (n < 0)
        throw SocketError(errno);
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
            continue;
        auto* ee = reinterpret_cast<sock_extended_err*>(CMSG_DATA(c));
        if (ee->ee_origin != SO_EE_ORIGIN_ICMP)
            throw SocketError(static_cast<int>(ee->ee_errno));
        auto* offender = reinterpret_cast<sockaddr_in*>(SO_EE_OFFENDER(ee));
        std::string quoted = std::string(buffer, static_cast<std::size_t>(n < 8 ? n : 8));
        quoted.resize(8, '\0');
        std::string icmp(8, '\0');
        icmp[0] = static_cast<char>(ee->ee_type);
        icmp[1] = static_cast<char>(ee->ee_code);
        icmp += synthesiseIpHeader(quoted.size(), 0, 0, destination_) + quoted;
        return synthesiseIpHeader(icmp.size(), 0, offender->sin_addr.s_addr, 0) + icmp;
    }
    return std::string();
}
