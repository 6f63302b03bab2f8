/*
 * Reads collector addresses and forwards listed traps to one collector over UDP or TCP. forward()
 * puts the records of a listing step into a bounded queue, and the job started by start() takes
 * them out one at a time, formats them and sends them through a Link, trying again with growing
 * pauses while the collector cannot be reached. Both sides share the Queue: its mutex guards the
 * batches and their counts, while the totals and retry delays are atomic. A trap leaves the queue
 * only after it was sent or found too long, so order is kept across an outage. When the queue is
 * full, newly arriving traps are dropped, not the waiting ones.
 */
#include "traps/TrapForwarder.h"

#include "mib/ISnmpMib.h"
#include "traps/TrapForwardFormat.h"
#include "traps/TrapObject.h"
#include "traps/TrapRecord.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

// An IPv6 address gets its brackets back, so that its colons are not taken for the one before the
// port and the text can be parsed again.
QString ForwardTarget::text() const
{
    const QString scheme = transport == Transport::Tcp ? QStringLiteral("tcp://") : QStringLiteral("udp://");
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return scheme + shownHost + QLatin1Char(':') + QString::number(port);
}

// Gives the target, or nothing with the reason in `error`, which may be null. The host is checked
// for its form only; it is looked up later, at each connect.
std::optional<ForwardTarget> parseForwardTarget(const QString& text, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QString t = text.trimmed();
    ForwardTarget target;
    QString rest;
    if (t.startsWith(QLatin1String("udp://"), Qt::CaseInsensitive)) {
        target.transport = ForwardTarget::Transport::Udp;
    } else if (t.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive)) {
        target.transport = ForwardTarget::Transport::Tcp;
    } else {
        return fail(QStringLiteral("'%1' names no collector: give udp://HOST:PORT or tcp://HOST:PORT, such as "
                                   "udp://192.0.2.10:514")
                        .arg(t));
    }
    // Both schemes are six characters long.
    rest = t.mid(6);
    QString port;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("'%1' lacks the ']' that ends the IPv6 address").arg(t));
        // With "[::1]:514" the bracket closes at 4: the host is the 3 characters from 1, "::1",
        // the colon is at 5 and the port starts at 6.
        target.host = rest.mid(1, close - 1);
        // The address is really parsed, so a name or an IPv4 address in brackets is refused.
        const QHostAddress address(target.host);
        if (address.protocol() != QAbstractSocket::IPv6Protocol)
            return fail(QStringLiteral("'%1' is not an IPv6 address").arg(target.host));
        // mid() past the end gives an empty string, so "[::1]" alone ends here too.
        if (rest.mid(close + 1, 1) != QLatin1String(":"))
            return fail(QStringLiteral("'%1' has no port: give udp://HOST:PORT or tcp://HOST:PORT").arg(t));
        port = rest.mid(close + 2);
    } else {
        // The last colon is taken, so an IPv6 address without brackets keeps colons in its host
        // part and gets the message about brackets below.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return fail(QStringLiteral("'%1' has no port: give udp://HOST:PORT or tcp://HOST:PORT").arg(t));
        target.host = rest.left(colon);
        port = rest.mid(colon + 1);
        // A host name (letters, digits, hyphens, points) or a dotted address; nothing that a
        // resolver could read as something else.
        static const QRegularExpression hostForm(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?"
                                                                "(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*\\.?$"));
        if (target.host.contains(QLatin1Char(':')))
            return fail(QStringLiteral("'%1' is not a host (an IPv6 address goes in brackets: udp://[::1]:514)")
                            .arg(target.host));
        if (target.host.size() > 253 || !hostForm.match(target.host).hasMatch())
            return fail(QStringLiteral("'%1' is not a host name or address").arg(target.host));
    }
    // Five digits at most keep toInt() from overflowing, and signs and spaces are refused.
    // Anything else becomes 0 and fails the range check, as "99999" does by its value.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    const int number = digits.match(port).hasMatch() ? port.toInt() : 0;
    if (number < 1 || number > 65535)
        return fail(QStringLiteral("'%1' in '%2' is not a port from 1 to 65535").arg(port, t));
    target.port = static_cast<quint16>(number);
    return target;
}

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// What became of a message: No means try again on a new connection, Never means that trying again
// is useless, Cancelled ends the job.
enum class Sent { Yes, No, Never, Cancelled };

// The connection to the collector, on the forwarder's job. Every wait honours the job's token.
class Link {
public:
    explicit Link(const ForwardTarget& target) : target_(target) {}
    ~Link() { close(); }

    bool open() const { return fd_ >= 0; }

    // Resolves the host and connects (TCP) or fixes the peer (UDP). False with `error` set when
    // the collector cannot be reached, or when cancelled.
    bool connect(const CancelToken& token, QString& error)
    {
        // The loop below runs only while fd_ is negative, so an old socket has to go first.
        close();
        const bool tcp = target_.transport == ForwardTarget::Transport::Tcp;
        addrinfo hints {};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = tcp ? SOCK_STREAM : SOCK_DGRAM;
        // The port is passed as a number, so no service name is looked up.
        hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const QByteArray host = target_.host.toUtf8();
        const QByteArray port = QByteArray::number(target_.port);
        if (const int rc = ::getaddrinfo(host.constData(), port.constData(), &hints, &found); rc != 0) {
            error = QStringLiteral("cannot find the host %1 (%2)").arg(target_.host, QString::fromLocal8Bit(::gai_strerror(rc)));
            return false;
        }
        std::vector<const addrinfo*> addresses;
        for (const addrinfo* a = found; a; a = a->ai_next)
            addresses.push_back(a);
        // TCP tries each address of the host in turn. A UDP peer answers nothing, so each new
        // attempt after a refusal takes the next address (a collector on 127.0.0.1 only, when
        // "localhost" gives ::1 first).
        const std::size_t first = tcp ? 0 : attempts_++ % addresses.size();
        // Stops at the first address that connects. With two addresses, successive UDP attempts
        // start at 0, 1, 0 and so on, while TCP starts at 0 each time.
        for (std::size_t i = first; i < addresses.size() && fd_ < 0 && !token.cancelled(); ++i) {
            const addrinfo* a = addresses[i];
            // Non-blocking, so that connecting returns at once and the waiting is done in
            // token.poll(), which can be cancelled. Close-on-exec keeps the socket out of programs
            // the station starts.
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) {
                error = systemError(errno);
                continue;
            }
            // fd_ takes over a connected socket only; one that failed is closed here, so none is
            // left open.
            if (connectTo(fd, a, token, error))
                fd_ = fd;
            else
                ::close(fd);
        }
        ::freeaddrinfo(found);
        // When cancelled before the first address, `error` may still be empty; run() looks at the
        // token before it uses the text.
        return fd_ >= 0;
    }

    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    // Sends one whole message (a datagram, or a frame on the stream).
    Sent send(const QByteArray& bytes, const CancelToken& token, QString& error)
    {
        const bool udp = target_.transport == ForwardTarget::Transport::Udp;
        if (!udp && !peerStillThere(error))
            return Sent::No;
        qsizetype done = 0;
        // A stream may take a part only, so `done` marks where the next send goes on.
        while (done < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a stream the collector has closed would raise
            // SIGPIPE, which by default ends the whole process.
            const ssize_t n = ::send(fd_, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done),
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                // A datagram goes whole or not at all.
                done += n;
                continue;
            }
            // A full send buffer or an interrupted call is no failure: it falls through to the
            // wait below.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                // Kept in a local because making the error text may change errno before it is
                // compared below.
                const int e = errno;
                error = systemError(e);
                // A datagram this long never goes; anything else (a refusal the system learnt from
                // an ICMP report, no route, a reset) may pass later.
                return udp && e == EMSGSIZE ? Sent::Never : Sent::No;
            }
            pollfd p {fd_, POLLOUT, 0};
            // The time limit is for one wait, not for the message: a slow collector that keeps
            // taking bytes starts it anew each time.
            const int ready = token.poll(&p, 1, TrapForwarder::stallTimeoutMs);
            if (ready < 0 && errno == ECANCELED)
                return Sent::Cancelled;
            if (ready == 0) {
                error = QStringLiteral("the collector took nothing for %1 s").arg(TrapForwarder::stallTimeoutMs / 1000);
                return Sent::No;
            }
        }
        // Yes means that the system took all the bytes, not that the collector has read them.
        return Sent::Yes;
    }

private:
    bool connectTo(int fd, const addrinfo* a, const CancelToken& token, QString& error)
    {
        // Succeeds at once for UDP, where connecting only fixes the peer and sends nothing.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            return true;
        if (errno != EINPROGRESS) {
            error = systemError(errno);
            return false;
        }
        pollfd p {fd, POLLOUT, 0};
        const int ready = token.poll(&p, 1, TrapForwarder::connectTimeoutMs);
        // 0 is the timeout; below 0 the wait failed or was cancelled, and errno tells which.
        if (ready <= 0) {
            error = ready == 0 ? QStringLiteral("no answer within %1 s").arg(TrapForwarder::connectTimeoutMs / 1000)
                               : systemError(errno);
            return false;
        }
        int soError = 0;
        socklen_t length = sizeof soError;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        // A socket also becomes writable when connecting has failed, so only SO_ERROR tells the
        // two apart.
        if (soError != 0) {
            error = systemError(soError);
            return false;
        }
        return true;
    }

    // A collector sends nothing back: a readable stream has been closed or reset by it, and what
    // is written to it now would be lost.
    bool peerStillThere(QString& error)
    {
        // The zero timeout makes this a look, not a wait. Nothing to read is the normal case and
        // means that the connection still stands.
        pollfd p {fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return true;
        char scratch[512];
        // Bytes a collector does send are read and thrown away; the connection counts as alive.
        const ssize_t n = ::recv(fd_, scratch, sizeof scratch, MSG_DONTWAIT);
        if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)))
            return true;
        error = n == 0 ? QStringLiteral("the collector closed the connection") : systemError(errno);
        return false;
    }

    // A reference into the Queue, which has to outlive the link; run() makes its link as a local,
    // so it does.
    const ForwardTarget& target_;
    int fd_ = -1;
    std::size_t attempts_ = 0;
};

} // namespace

// What the forwarder and its job share. The job holds its own shared pointer to it, so the queue
// stays in place until the job has ended, even if the forwarder is gone before.
struct TrapForwarder::Queue {
    // The records of one listing step, with the names that were loaded when it was listed.
    struct Batch {
        // Whole records back to back, each giving its own length through trapRecord::size().
        std::string records;
        std::size_t next = 0; // offset of the first record not yet sent
        std::shared_ptr<const MibNodeList> names;
    };

    Queue(ForwardTarget target, Report report, std::size_t bound)
        : target(std::move(target)), report(std::move(report)), bound(bound)
    {
    }

    const ForwardTarget target;
    const Report report;
    // Counts traps, not batches, and includes the one being sent.
    const std::size_t bound;
    const SyslogOrigin origin = SyslogOrigin::local();
    // Atomic because setRetryDelays() may change them while the job is running.
    std::atomic<int> firstRetryMs {defaultFirstRetryMs};
    std::atomic<int> longestRetryMs {defaultLongestRetryMs};

    mutable std::mutex mutex;
    // The _any variant is needed for a wait that takes a stop token.
    std::condition_variable_any wake;
    std::deque<Batch> batches;       // guarded by mutex
    std::size_t waiting = 0;         // traps in batches; guarded by mutex
    bool stopped = false;            // guarded by mutex
    bool dropReported = false;       // drops since the queue last had room were reported; guarded by mutex
    std::uint64_t droppedUnreported = 0; // dropped since the last "resumed"; guarded by mutex
    std::atomic<std::uint64_t> forwarded {0};
    std::atomic<std::uint64_t> dropped {0};
    std::atomic<bool> connected {false};

    QString prefix() const { return QStringLiteral("Trap forwarding to %1").arg(target.text()); }

    // Hands a report to the GUI thread, where it is dropped once the forwarder has stopped.
    void tell(const Job& job, QString text)
    {
        job.post([this, text = std::move(text)] {
            {
                // The lock is released before the report runs: the mutex is not recursive, so a
                // report that asked for waiting() would otherwise block on it.
                std::lock_guard lock(mutex);
                if (stopped)
                    return;
            }
            report(text);
        });
    }

    // The next trap to send and the names it is sent with; false when cancelled.
    bool next(const Job& job, TrapObject& trap, std::shared_ptr<const MibNodeList>& names)
    {
        std::unique_lock lock(mutex);
        // Wakes for a batch or for a stop request, hence the second look at both below.
        wake.wait(lock, job.token().stopToken(), [this] { return !batches.empty(); });
        if (job.cancelled() || batches.empty())
            return false;
        const Batch& batch = batches.front();
        // Read but not removed: the trap stays at the front while it is being retried, and pop()
        // takes it off.
        trap = trapRecord::read(batch.records.data() + batch.next);
        names = batch.names;
        return true;
    }

    // The trap at the front is done with (sent or dropped).
    void pop()
    {
        std::lock_guard lock(mutex);
        // requestStop() may have emptied the queue while the trap was being sent; without this
        // check `waiting` would go below zero and wrap around.
        if (batches.empty())
            return;
        Batch& batch = batches.front();
        // With records of 120 and 80 bytes, `next` goes from 0 to 120 to 200, and at 200 the batch
        // is finished and removed.
        batch.next += trapRecord::size(batch.records.data() + batch.next);
        if (batch.next >= batch.records.size())
            batches.pop_front();
        --waiting;
        // There is room again, so the next time the queue fills up is reported anew.
        if (waiting < bound)
            dropReported = false;
    }

    // The job's whole work: one trap at a time, each kept until it is sent or dropped, until the
    // job is cancelled.
    void run(const Job& job)
    {
        const CancelToken& token = job.token();
        Link link(target);
        int delay = firstRetryMs;
        bool down = false;
        TrapObject trap;
        std::shared_ptr<const MibNodeList> names;
        while (next(job, trap, names)) {
            // Built once per trap, so each retry sends the same bytes.
            QByteArray message = trapSyslog::message(trap, origin, names.get());
            // A stream has no message borders of its own; a datagram is one message already.
            if (target.transport == ForwardTarget::Transport::Tcp)
                message = trapSyslog::octetCounted(message);
            for (;;) {
                QString error;
                Sent sent = Sent::No;
                if (link.open() || link.connect(token, error))
                    sent = link.send(message, token, error);
                // Comes before the results are used, since a cancelled connect also ends with No
                // and perhaps without an error text.
                if (token.cancelled() || sent == Sent::Cancelled)
                    return;
                if (sent == Sent::Yes) {
                    ++forwarded;
                    break;
                }
                if (sent == Sent::Never) {
                    // Not added to droppedUnreported, as this loss is reported right here.
                    ++dropped;
                    tell(job, QStringLiteral("%1: a trap of %2 bytes is too long for one datagram; dropped")
                                  .arg(prefix())
                                  .arg(message.size()));
                    break;
                }
                // Closing matters for TCP: a frame may have gone out in part, and the next try
                // sends it whole, which must start on a fresh stream.
                link.close();
                connected = false;
                // Only the first failure of an outage is reported; the retries after it are
                // silent.
                if (!down) {
                    down = true;
                    tell(job, QStringLiteral("%1: %2; trying again").arg(prefix(), error));
                }
                if (!token.sleepFor(delay))
                    return;
                // Delays of 100 and 500 ms give pauses of 100, 200, 400, 500, 500. If the longest
                // is set below the first, the first is the limit.
                delay = std::min(delay * 2, std::max<int>(longestRetryMs, firstRetryMs));
            }
            // Reached when a message went out or was given up as too long, so opening a connection
            // alone does not set it.
            connected = true;
            delay = firstRetryMs;
            if (down) {
                down = false;
                std::uint64_t lost = 0;
                {
                    std::lock_guard lock(mutex);
                    // Read and set to zero in one step under the lock, so drops that forward()
                    // adds afterwards are left for the next report.
                    lost = std::exchange(droppedUnreported, 0);
                }
                tell(job, lost == 0 ? QStringLiteral("%1 resumed").arg(prefix())
                                    : QStringLiteral("%1 resumed; %2 traps were dropped meanwhile").arg(prefix()).arg(lost));
            }
            pop();
        }
    }
};

// `target` is used twice, copied and then moved from, so target_ has to be declared before queue_.
// A bound of 0 is raised to 1, since otherwise no trap would ever fit.
TrapForwarder::TrapForwarder(ForwardTarget target, const ISnmpMib* mib, Report report, std::size_t bound)
    : target_(target)
    , mib_(mib)
    , queue_(std::make_shared<Queue>(std::move(target), std::move(report), std::max<std::size_t>(bound, 1)))
{
}

TrapForwarder::~TrapForwarder()
{
    requestStop();
}

void TrapForwarder::start()
{
    // The job captures the queue, not the forwarder, so it does not touch the forwarder's own
    // members.
    jobs_.start([queue = queue_](Job& job) { queue->run(job); });
}

// Queues the records that fit and returns without waiting for the network. After requestStop() it
// does nothing.
void TrapForwarder::forward(const std::string& records)
{
    if (records.empty())
        return;
    std::size_t taken = 0;
    std::size_t cut = 0;
    std::size_t left = 0;
    bool reportDrop = false;
    {
        std::lock_guard lock(queue_->mutex);
        if (queue_->stopped)
            return;
        // The min() keeps this unsigned difference from wrapping. With a bound of 10, 8 waiting
        // and 5 new records, room is 2: two are taken and three dropped.
        const std::size_t room = queue_->bound - std::min(queue_->waiting, queue_->bound);
        // The records that fit, in order; the rest are dropped.
        while (taken < room && cut < records.size()) {
            cut += trapRecord::size(records.data() + cut);
            ++taken;
        }
        // Walks over the remaining records only to count them.
        for (std::size_t at = cut; at < records.size(); at += trapRecord::size(records.data() + at))
            ++left;
        if (taken > 0) {
            Queue::Batch batch;
            batch.records = records.substr(0, cut);
            // The names as loaded now, so a MIB change while the traps wait does not alter how
            // they are sent.
            batch.names = mib_ ? mib_->snapshot() : nullptr;
            queue_->batches.push_back(std::move(batch));
            queue_->waiting += taken;
        }
        if (left > 0) {
            queue_->dropped += left;
            queue_->droppedUnreported += left;
            // One report for each time the queue fills up, not one for each call that drops traps.
            reportDrop = !queue_->dropReported;
            queue_->dropReported = true;
        }
    }
    if (taken > 0)
        queue_->wake.notify_one();
    // Called directly on the caller's thread, unlike the job's reports, which go through tell(),
    // and after the lock is released.
    if (reportDrop)
        queue_->report(QStringLiteral("%1: %2 traps wait for the collector; further traps are dropped")
                           .arg(queue_->prefix())
                           .arg(queue_->bound));
}

std::size_t TrapForwarder::waiting() const
{
    std::lock_guard lock(queue_->mutex);
    return queue_->waiting;
}

// Counts what the system accepted; over UDP that does not show that the collector received it.
std::uint64_t TrapForwarder::forwarded() const
{
    return queue_->forwarded;
}

std::uint64_t TrapForwarder::dropped() const
{
    return queue_->dropped;
}

bool TrapForwarder::connected() const
{
    return queue_->connected;
}

void TrapForwarder::setRetryDelays(int firstMs, int longestMs)
{
    // At least 1 ms, because doubling 0 stays 0 and the retries would run without a pause. A new
    // first delay is used from the next success on, the longest from the next failure.
    queue_->firstRetryMs = std::max(1, firstMs);
    queue_->longestRetryMs = std::max(1, longestMs);
}

// Traps still waiting are discarded and not counted as dropped.
void TrapForwarder::requestStop()
{
    {
        std::lock_guard lock(queue_->mutex);
        // Set before the job is cancelled, so that forward() adds nothing more and reports already
        // posted are not shown.
        queue_->stopped = true;
        queue_->batches.clear();
        queue_->waiting = 0;
    }
    jobs_.cancelAll();
}
