#pragma once

#include "core/Job.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ISnmpMib;

// A syslog collector to forward traps to.
struct ForwardTarget {
    enum class Transport { Udp, Tcp };
    Transport transport = Transport::Udp;
    QString host; // a host name, a dotted IPv4 address or an IPv6 address (without brackets)
    quint16 port = 0;

    // "udp://collector:514", "tcp://[::1]:6514".
    QString text() const;
};

// Parses "udp://HOST:PORT" or "tcp://HOST:PORT" (an IPv6 address in brackets). On bad input returns
// none and puts a text naming the fault in `error`.
std::optional<ForwardTarget> parseForwardTarget(const QString& text, QString* error = nullptr);

// The trap forwarder, a service run as a job: sends each listed trap to a syslog collector as an
// RFC 5424 message (TrapForwardFormat.h), over UDP one datagram each, or over TCP framed by octet
// counting (RFC 6587), in list order.
//
// The listing step hands over its traps and returns at once; the job formats and sends them, so
// neither the trap intake nor the GUI thread ever waits for the collector. Traps wait in a bounded
// queue; beyond the bound they are dropped and counted (the list keeps them all). A collector that
// cannot be reached (no such host, refused, reset, stalled) is tried again with a back-off that
// doubles from the first delay to the longest, and the trap at hand is sent again once it answers.
// Over TCP a trap is lost only when the collector goes away between taking it into its socket and
// reading it. Over UDP the collector acknowledges nothing: a trap sent just before the system
// learns that nothing listens there is lost, as with any syslog over UDP; use TCP where that
// matters. A trap too long for one datagram is dropped and counted.
//
// What happens to the forwarding is told to the GUI thread as texts for the status line: the
// first failure of an outage, its end, and the first drop while the queue is full.
class TrapForwarder {
public:
    using Report = std::function<void(const QString& text)>;

    static constexpr std::size_t defaultBound = 100000;
    static constexpr int defaultFirstRetryMs = 500;
    static constexpr int defaultLongestRetryMs = 30000;
    // A TCP collector that takes nothing for this long counts as gone.
    static constexpr int stallTimeoutMs = 10000;
    static constexpr int connectTimeoutMs = 5000;

    // Created on the GUI thread. `mib` names the enterprise and the trap (none: dotted OIDs only);
    // it must outlive the forwarder. `report` runs on the GUI thread.
    TrapForwarder(ForwardTarget target, const ISnmpMib* mib, Report report, std::size_t bound = defaultBound);
    // As requestStop.
    ~TrapForwarder();
    TrapForwarder(const TrapForwarder&) = delete;
    TrapForwarder& operator=(const TrapForwarder&) = delete;

    void start();
    // Forwards the traps of one listing step: their compact records (TrapRecord.h), in list order
    // (GUI thread). Returns at once.
    void forward(const std::string& records);
    // Traps waiting, the trap being sent included.
    std::size_t waiting() const;
    // Nothing waits and nothing is being sent.
    bool idle() const { return waiting() == 0; }
    // Traps handed to the collector's socket, and traps dropped, since the start.
    std::uint64_t forwarded() const;
    std::uint64_t dropped() const;
    // Whether the last attempt reached the collector (false until one did).
    bool connected() const;
    // The back-off between attempts (tests shorten it); before start().
    void setRetryDelays(int firstMs, int longestMs);
    // Waiting traps are let go, the send under way is abandoned, nothing is reported any more.
    void requestStop();

    const ForwardTarget& target() const { return target_; }

    struct Queue;

private:
    ForwardTarget target_;
    const ISnmpMib* mib_;
    std::shared_ptr<Queue> queue_;
    Jobs jobs_;
};
