/*
 * Exchanges datagrams over one UDP socket that is opened on first need and stays open until
 * setActive(false) or destruction. An exchange is sendRequest, which fixes the request-id and
 * destination, followed by receive, whose loop polls, lets readOne take a datagram and hands it to
 * answersRequest. takeResponse makes the same checks for a caller that polls by itself, so it has
 * to follow sendRequest. The waits for traps and plain datagrams use receive with no expected
 * source and no check of the content.
 */
#include "protocol/TIdSNMP.h"

#include "protocol/Ber.h"
#include "protocol/CancelToken.h"
#include "protocol/HostAddress.h"
#include "protocol/SocketError.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <vector>

namespace {

// Takes the queued error reports of the socket; true when one of them came from an ICMP message.
bool drainErrorQueue(int fd)
{
    bool fromIcmp = false;
    // Empties the whole queue, because a report left in it keeps poll returning at once with
    // POLLERR; the failing recvmsg on the empty queue ends the loop.
    for (;;) {
        char data[64];
        char control[512];
        iovec iov {data, sizeof data};
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            return fromIcmp;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) {
                auto* ee = reinterpret_cast<sock_extended_err*>(CMSG_DATA(c));
                if (ee->ee_origin == SO_EE_ORIGIN_ICMP)
                    fromIcmp = true;
            }
        }
    }
}

} // namespace

TIdSNMP::TIdSNMP() : requestMsg(*this), responseMsg(*this), trapMsg(*this)
{
    requestMsg.reset();
    responseMsg.reset();
    trapMsg.reset();
}

TIdSNMP::~TIdSNMP()
{
    setActive(false);
}

void TIdSNMP::setCommunity(const std::string& text)
{
    if (text == community_)
        return;
    community_ = text;
    requestMsg.setCommunity(text);
    responseMsg.setCommunity(text);
    trapMsg.setCommunity(text);
}

void TIdSNMP::setActive(bool active)
{
    if (active) {
        ensureSocket();
    } else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // The next socket must not inherit the interruption, or its waits would end at the first
        // empty read.
        interrupted_ = false;
    }
}

void TIdSNMP::ensureSocket()
{
    if (fd_ >= 0)
        return;
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw SocketError(errno);
    // Read only when the socket is made: a later change of BroadcastEnabled needs setActive(false)
    // first.
    int broadcast = BroadcastEnabled ? 1 : 0;
    // Reports ICMP errors on the unconnected socket too, so a port-unreachable answer ends the wait.
    int recvErr = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &broadcast, sizeof broadcast) != 0 ||
        ::setsockopt(fd, SOL_IP, IP_RECVERR, &recvErr, sizeof recvErr) != 0) {
        // Saved before close, which may overwrite errno.
        int err = errno;
        ::close(fd);
        throw SocketError(err);
    }
    // Stored only once both options are set, so a failure above leaves the client without a
    // socket.
    fd_ = fd;
}

void TIdSNMP::bindPort(int port)
{
    ensureSocket();
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        throw SocketError(errno);
}

TIdSNMP::Read TIdSNMP::readOne(const sockaddr_in* expected, std::string& bytes, std::string& host,
                               std::int32_t& port)
{
    // Kept from one datagram to the next: a walk reads thousands.
    std::vector<char>& buffer = buffer_;
    buffer.resize(static_cast<std::size_t>(BufferSize > 0 ? BufferSize : 1));
    sockaddr_in source {};
    // Goes in as the room for the address and comes back as its real length; an empty datagram
    // still has a source, so it is not mistaken for a shutdown.
    socklen_t length = sizeof source;
    // MSG_TRUNC returns the datagram's full length even when the buffer is smaller, which the size
    // check below relies on: 9000 bytes with a BufferSize of 8192 throw EMSGSIZE.
    ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&source), &length);
    if (n < 0) {
        int err = errno;
        // After interruptReceive the socket polls readable while holding nothing.
        if (err == EAGAIN && interrupted_)
            return Read::ended;
        if (err == EAGAIN || err == EINTR)
            return Read::nothing;
        bool fromIcmp = drainErrorQueue(fd_);
        if (err == ECONNREFUSED)
            return Read::ended;
        // Other ICMP reports (host or network unreachable on the way) do not end the wait.
        if (fromIcmp)
            return Read::nothing;
        throw SocketError(err);
    }
    // No source at all: the receive side was shut down (interruptReceive), nothing arrived.
    if (length == 0)
        return Read::ended;
    if (static_cast<std::size_t>(n) > buffer.size())
        throw SocketError(EMSGSIZE);
    if (expected && (source.sin_addr.s_addr != expected->sin_addr.s_addr || source.sin_port != expected->sin_port))
        return Read::nothing;
    host = addressText(source.sin_addr);
    port = ntohs(source.sin_port);
    bytes.assign(buffer.data(), static_cast<std::size_t>(n));
    return Read::taken;
}

std::string TIdSNMP::receive(const sockaddr_in* expected, std::string& host, std::int32_t& port,
                             const std::function<bool(const std::string&)>& accept)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as 0, which still gives one poll and can take a datagram already
    // waiting.
    const auto deadline = Clock::now() + std::chrono::milliseconds(ReceiveTimeout < 0 ? 0 : ReceiveTimeout);
    host.clear();
    port = 0;
    for (;;) {
        // Worked out anew in each round, so dropped datagrams and EINTR do not lengthen the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd pfd {fd_, POLLIN, 0};
        // A cancel of the work ends the wait at once (ECANCELED).
        int ready = currentCancelToken().poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
        if (ready < 0 && errno != EINTR)
            throw SocketError(errno);
        if (ready > 0) {
            std::string bytes;
            const Read read = readOne(expected, bytes, host, port);
            if (read == Read::taken && (!accept || accept(bytes)))
                return bytes;
            if (read == Read::ended)
                break;
        }
        // The deadline holds however many other datagrams keep arriving.
        if (Clock::now() >= deadline)
            break;
    }
    // A datagram that accept turned down may have left its source here.
    host.clear();
    port = 0;
    return std::string();
}

std::int32_t TIdSNMP::newRequestId()
{
    // Positive, as agents expect; unpredictable, so that a datagram from elsewhere cannot pass as the
    // answer.
    thread_local std::mt19937 engine {std::random_device {}()};
    return std::uniform_int_distribution<std::int32_t>(1, 0x7FFFFFFF)(engine);
}

bool TIdSNMP::answersRequest(const std::string& bytes)
{
    // Each candidate starts from a reset record, and one that fails is wiped again below, because
    // parsing may already have filled fields.
    responseMsg.reset();
    if (responseMsg.parseResponse(bytes) && responseMsg.version == requestMsg.version &&
        responseMsg.pduType == ValueTag::GetResponse && responseMsg.requestId == requestMsg.requestId)
        return true;
    responseMsg.reset();
    return false;
}

void TIdSNMP::sendRequest()
{
    // An old answer must not survive if anything below throws.
    responseMsg.reset();
    // The id has to be set before encode for the packet to carry it.
    requestMsg.requestId = newRequestId();
    requestMsg.packet = requestMsg.encode();
    ensureSocket();
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    destination.sin_addr = resolveHost(requestMsg.host);
    destination.sin_port = htons(static_cast<std::uint16_t>(requestMsg.port));
    // Kept for the reply check, so the answer is matched against the address used here even if the
    // host name later resolves differently.
    destinationAddress_ = destination.sin_addr.s_addr;
    destinationPort_ = destination.sin_port;
    const std::string& packet = requestMsg.packet;
    ssize_t sent = ::sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                            sizeof destination);
    if (sent < 0)
        throw SocketError(errno);
    if (static_cast<std::size_t>(sent) != packet.size())
        throw SocketError(EMSGSIZE, "Partial send of an SNMP request");
}

bool TIdSNMP::exchange()
{
    sendRequest();
    sockaddr_in destination {};
    destination.sin_addr.s_addr = destinationAddress_;
    destination.sin_port = destinationPort_;
    // receive clears host and port at its start, so the destination comes from the saved fields.
    // Afterwards requestMsg holds the answer's source, or an empty host and port 0, and a caller
    // must set both again after a wait without an answer.
    responseMsg.packet = receive(&destination, requestMsg.host, requestMsg.port,
                                 [this](const std::string& bytes) { return answersRequest(bytes); });
    return !responseMsg.packet.empty() && responseMsg.errorStatus == 0;
}

bool TIdSNMP::takeResponse()
{
    sockaddr_in destination {};
    destination.sin_addr.s_addr = destinationAddress_;
    destination.sin_port = destinationPort_;
    std::string bytes;
    const Read read = readOne(&destination, bytes, requestMsg.host, requestMsg.port);
    // A read that ended passes with bytes still empty, which leaves packet empty: the wait is over
    // without an answer.
    if (read == Read::nothing || (read == Read::taken && !answersRequest(bytes)))
        return false;
    responseMsg.packet = bytes;
    return true;
}

bool TIdSNMP::awaitTrap()
{
    trapMsg.pduType = 164;
    ensureSocket();
    trapMsg.packet = receive(nullptr, trapMsg.host, trapMsg.port);
    // Without an accept check the first datagram ends the wait, so a malformed one gives false at
    // once instead of being skipped.
    return !trapMsg.packet.empty() && trapMsg.parseTrap(trapMsg.packet);
}

std::string TIdSNMP::awaitDatagram(std::string& host, std::int32_t& port)
{
    ensureSocket();
    return receive(nullptr, host, port);
}

void TIdSNMP::sendDatagram(const std::string& bytes, const std::string& host, std::int32_t port)
{
    // No ensureSocket here: the socket is only read, never opened, from the sending thread.
    if (fd_ < 0)
        throw SocketError(EBADF);
    sockaddr_in destination {};
    destination.sin_family = AF_INET;
    // Takes numeric addresses only; a host name is not looked up but throws EINVAL.
    if (::inet_pton(AF_INET, host.c_str(), &destination.sin_addr) != 1)
        throw SocketError(EINVAL);
    destination.sin_port = htons(static_cast<std::uint16_t>(port));
    const ssize_t sent = ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&destination),
                                  sizeof destination);
    if (sent < 0)
        throw SocketError(errno);
    if (static_cast<std::size_t>(sent) != bytes.size())
        throw SocketError(EMSGSIZE, "Partial send of an SNMP message");
}

int TIdSNMP::raiseReceiveBuffer(int bytes)
{
    ensureSocket();
    // The forced form needs a privilege; without it the plain one applies, capped by the system
    // limit.
    if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    int granted = 0;
    socklen_t length = sizeof granted;
    ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &granted, &length);
    // On Linux this is usually double the request, as the kernel adds room for its bookkeeping:
    // 100000 may read back as 200000.
    return granted;
}

void TIdSNMP::interruptReceive()
{
    // Shutting down the receive side of a UDP socket wakes its poll(); recvfrom then returns 0.
    if (fd_ >= 0) {
        // Set before the shutdown, so that a thread woken by it already finds the flag and does
        // not take EAGAIN for an ordinary empty read.
        interrupted_ = true;
        ::shutdown(fd_, SHUT_RD);
    }
}
