/*
 * Sends ICMP echoes for many waiters over at most two process-wide sockets, one raw and one
 * datagram, each read by its own detached thread. A send records the echo under its sequence
 * number together with the sender's box; the reading thread matches each incoming datagram to such
 * a record and puts the answer in that box. The box raises an eventfd, so a waiter can poll the
 * inbox's descriptor and then call take. Datagram sockets deliver no IPv4 header, so one is
 * rebuilt and both kinds share the same parsing.
 */
#include "protocol/EchoInbox.h"

#include "protocol/IcmpEcho.h"
#include "protocol/SocketError.h"
#include "protocol/TickCount.h"

#include <arpa/inet.h>
#include <linux/errqueue.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

constexpr std::size_t receiveBufferSize = 1024;
constexpr int echoTimeToLive = 128;
// Room for the answers of every echo in flight at once, many times over.
constexpr int socketBufferBytes = 4 * 1024 * 1024;

// An IPv4 header in front of an ICMP message read from a datagram socket.
std::string synthesiseIpHeader(std::size_t payload, std::uint8_t ttl, std::uint32_t source, std::uint32_t destination)
{
    // Only the fields set below are filled; the rest, the checksum included, stays zero. 0x45 is
    // version 4 with a header of five 32-bit words (20 bytes), and protocol 1 is ICMP. A payload
    // of 36 bytes gives a total length of 56, stored as 00 38. The addresses come in network order
    // and are copied as they are.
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

class EchoSocket;

} // namespace

// Shared by the inbox and its echoes in flight, so the reading thread can still deliver safely
// into a box whose inbox has just been destroyed.
struct EchoInbox::Box {
    EchoSocket* socket = nullptr;
    std::mutex mutex;
    std::deque<EchoAnswer> answers; // guarded by mutex
    bool signalled = false;         // the descriptor holds a count; guarded by mutex
    int fd = -1;

    Box()
    {
        fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            throw SocketError(errno);
    }
    ~Box() { ::close(fd); }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;

    void deliver(EchoAnswer answer)
    {
        std::lock_guard lock(mutex);
        answers.push_back(std::move(answer));
        // One write covers all answers until the next take. If the write fails, signalled stays
        // false and the next delivery tries again.
        if (!signalled) {
            const std::uint64_t one = 1;
            signalled = ::write(fd, &one, sizeof one) == static_cast<ssize_t>(sizeof one);
        }
    }

    std::vector<EchoAnswer> take()
    {
        std::lock_guard lock(mutex);
        std::vector<EchoAnswer> taken(std::make_move_iterator(answers.begin()), std::make_move_iterator(answers.end()));
        answers.clear();
        // Reading resets the eventfd's count to zero. It happens under the same lock as the
        // emptying, so an answer delivered afterwards raises the descriptor anew.
        if (signalled) {
            std::uint64_t count = 0;
            (void)!::read(fd, &count, sizeof count);
            signalled = false;
        }
        return taken;
    }
};

namespace {

// One ICMP socket of the process and the thread that reads it. Never destroyed: waiters on any
// thread may use it until the process ends.
class EchoSocket {
public:
    // Returns the shared socket for the kind, opening it on first use; the mutex keeps two threads
    // from opening it twice. For automatic, a raw socket refused for lack of permission or support
    // is remembered and the datagram socket serves instead, while other errors throw. An explicit
    // raw request ignores that memory, tries again and throws on any failure. Once a raw socket
    // exists, automatic uses it too.
    static EchoSocket& of(IcmpSocketKind kind)
    {
        static std::mutex mutex;
        static EchoSocket* rawSocket = nullptr;
        static EchoSocket* datagramSocket = nullptr;
        static bool rawRefused = false;
        std::lock_guard lock(mutex);
        if (kind != IcmpSocketKind::datagram && !rawSocket && !(kind == IcmpSocketKind::automatic && rawRefused)) {
            const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
            const int err = errno;
            if (fd >= 0)
                rawSocket = new EchoSocket(fd, true);
            else if (kind == IcmpSocketKind::raw || (err != EPERM && err != EACCES && err != EPROTONOSUPPORT))
                throw SocketError(err);
            else
                rawRefused = true;
        }
        if (kind != IcmpSocketKind::datagram && rawSocket)
            return *rawSocket;
        if (!datagramSocket) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
            if (fd < 0)
                throw SocketError(errno);
            datagramSocket = new EchoSocket(fd, false);
        }
        return *datagramSocket;
    }

    bool raw() const { return raw_; }

    std::uint64_t send(const std::shared_ptr<EchoInbox::Box>& box, std::uint32_t destination, std::uint16_t sequence,
                       const std::string& text)
    {
        const std::string request = buildEchoRequest(identifier_, sequence, tickCount(), text);
        std::uint64_t echo = 0;
        {
            // The echo is recorded before it is sent, because the reply may reach the reading
            // thread before sendto returns; recorded later, it would find no match and be dropped.
            std::lock_guard lock(mutex_);
            echo = nextEcho_++;
            pending_.emplace(sequence, Pending {echo, destination, box});
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = destination;
        to.sin_port = htons(7);
        if (::sendto(fd_, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            // Saved before forget, whose locking and erasing may change errno.
            const int err = errno;
            forget(echo);
            throw SocketError(err);
        }
        return echo;
    }

    void forget(std::uint64_t echo)
    {
        std::lock_guard lock(mutex_);
        // The table is keyed by sequence number, so finding an echo by its own number takes a walk
        // through all entries. An echo already answered is no longer there, and nothing happens.
        std::erase_if(pending_, [echo](const auto& p) { return p.second.echo == echo; });
    }

    void forgetAll(const EchoInbox::Box* box)
    {
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [box](const auto& p) { return p.second.box.get() == box; });
    }

private:
    struct Pending {
        std::uint64_t echo;
        std::uint32_t destination; // network order
        std::shared_ptr<EchoInbox::Box> box;
    };

    EchoSocket(int fd, bool raw)
        : fd_(fd)
        , raw_(raw)
        , identifier_(static_cast<std::uint16_t>(::getpid() & 0xFFFF))
    {
        int ttl = echoTimeToLive;
        ::setsockopt(fd_, SOL_IP, IP_TTL, &ttl, sizeof ttl);
        int buffer = socketBufferBytes;
        // SO_RCVBUFFORCE may exceed the system's limit but needs a privilege; without it,
        // SO_RCVBUF asks for the same size and the system caps it.
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0)
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        if (raw_) {
            // Only echo replies and the reports that can quote an echo reach the socket.
            icmp_filter filter {};
            // A set bit blocks that ICMP type, hence the complement: bits 0, 3 and 11 are clear
            // and those types pass.
            filter.data = ~((1u << ICMP_ECHOREPLY) | (1u << ICMP_DEST_UNREACH) | (1u << ICMP_TIME_EXCEEDED));
            ::setsockopt(fd_, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
        } else {
            int on = 1;
            // TTL of each reply, and ICMP error reports that the datagram socket keeps apart.
            ::setsockopt(fd_, SOL_IP, IP_RECVTTL, &on, sizeof on);
            ::setsockopt(fd_, SOL_IP, IP_RECVERR, &on, sizeof on);
        }
        // Started last, when the options are set and the members it uses are initialised.
        std::thread([this] { receive(); }).detach();
    }

    void receive()
    {
        ::pthread_setname_np(::pthread_self(), raw_ ? "vireo-icmp-raw" : "vireo-icmp-dgram");
        for (;;) {
            pollfd pfd {fd_, POLLIN, 0};
            if (::poll(&pfd, 1, -1) < 0) {
                // The pause keeps a lasting poll error from turning this loop into a busy one.
                if (errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            // Everything that waits, then back to poll.
            for (;;) {
                bool more = false;
                const std::string datagram = readOne(more);
                if (!datagram.empty())
                    dispatch(datagram);
                if (!more)
                    break;
            }
        }
    }

    // Hands a datagram to the echo in flight it answers, if any.
    void dispatch(const std::string& datagram)
    {
        // Taken before parsing and locking, so that their time does not count towards the arrival.
        const std::uint32_t arrived = tickCount();
        std::uint32_t peer = 0;
        std::uint16_t identifier = 0;
        std::uint16_t sequence = 0;
        // A datagram socket gets only its own echoes' answers, with an identifier the system chose.
        if (!echoDatagramPeer(datagram, peer, identifier, sequence) || (raw_ && identifier != identifier_))
            return;
        EchoAnswer answer;
        try {
            if (!examineEchoDatagram(datagram, sequence, answer.status))
                return;
        } catch (const IcmpError&) {
            // An exception leaving this function would end the reading thread and with it the
            // process. The echo stays pending.
            return;
        }
        answer.arrivedTick = arrived;
        std::shared_ptr<EchoInbox::Box> box;
        {
            std::lock_guard lock(mutex_);
            auto [first, last] = pending_.equal_range(sequence);
            for (auto it = first; it != last; ++it) {
                // Echoes to different hosts may share a sequence number, so the peer decides. The
                // first match is erased, so a repeated reply finds nothing unless another such
                // echo is in flight.
                if (it->second.destination != peer)
                    continue;
                answer.echo = it->second.echo;
                box = std::move(it->second.box);
                pending_.erase(it);
                break;
            }
        }
        // Delivered after mutex_ is released; the local pointer keeps the box alive meanwhile.
        if (box)
            box->deliver(std::move(answer));
    }

    // Reads one datagram beginning with its IPv4 header (empty when nothing usable was read);
    // `more` when the socket may hold more.
    std::string readOne(bool& more)
    {
        char buffer[receiveBufferSize];
        more = false;
        if (raw_) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                return std::string();
            more = true;
            return std::string(buffer, static_cast<std::size_t>(n));
        }

        char control[512];
        sockaddr_in source {};
        // Leaves 20 bytes for the rebuilt header, so header and payload together stay within the
        // buffer size.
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
            more = true;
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

        // An ICMP error about one of our requests: rebuilt as a raw socket would show the report,
        // quoting an IPv4 header to the request's destination and the request's first 8 bytes.
        sockaddr_in original {};
        msg.msg_name = &original;
        msg.msg_namelen = sizeof original;
        // The first recvmsg may have changed this length, so it is set again. From the error
        // queue, the name is the destination of the request that failed, not the sender of the
        // report.
        msg.msg_controllen = sizeof control;
        n = ::recvmsg(fd_, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0)
            return std::string();
        more = true;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            auto* ee = reinterpret_cast<sock_extended_err*>(CMSG_DATA(c));
            // Errors raised by the local system are no ICMP report and are dropped; more is
            // already true, so reading goes on.
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP)
                return std::string();
            auto* offender = reinterpret_cast<sockaddr_in*>(SO_EE_OFFENDER(ee));
            std::string quoted = std::string(buffer, static_cast<std::size_t>(n < 8 ? n : 8));
            // Padded to a full 8-byte echo header, whose last two bytes hold the sequence number.
            // The result is 56 bytes: outer header 20, ICMP header 8, quoted header 20 and these
            // 8.
            quoted.resize(8, '\0');
            std::string icmp(8, '\0');
            icmp[0] = static_cast<char>(ee->ee_type);
            icmp[1] = static_cast<char>(ee->ee_code);
            icmp += synthesiseIpHeader(quoted.size(), 0, 0, original.sin_addr.s_addr) + quoted;
            return synthesiseIpHeader(icmp.size(), 0, offender->sin_addr.s_addr, 0) + icmp;
        }
        return std::string();
    }

    const int fd_;
    const bool raw_;
    const std::uint16_t identifier_;
    std::mutex mutex_;
    // Several inboxes may have the same sequence number in flight at once, hence a multimap.
    std::unordered_multimap<std::uint16_t, Pending> pending_; // by sequence number; guarded by mutex_
    std::uint64_t nextEcho_ = 1;                              // guarded by mutex_
};

} // namespace

EchoInbox::EchoInbox(IcmpSocketKind kind) : box_(std::make_shared<Box>())
{
    box_->socket = &EchoSocket::of(kind);
}

EchoInbox::~EchoInbox()
{
    // Unanswered echoes stay in the table until forgotten, and each holds the box; without this
    // they would keep it and its descriptor open.
    box_->socket->forgetAll(box_.get());
}

std::uint64_t EchoInbox::send(std::uint32_t destination, std::uint16_t sequence, const std::string& text)
{
    return box_->socket->send(box_, destination, sequence, text);
}

void EchoInbox::forget(std::uint64_t echo)
{
    // An answer already delivered is not withdrawn: take still returns it.
    box_->socket->forget(echo);
}

std::vector<EchoAnswer> EchoInbox::take()
{
    // Does not wait; the result is empty when nothing has arrived.
    return box_->take();
}

int EchoInbox::descriptor() const
{
    // For polling only: take does the reading that clears it, and the box closes it.
    return box_->fd;
}

bool EchoInbox::raw() const
{
    return box_->socket->raw();
}
