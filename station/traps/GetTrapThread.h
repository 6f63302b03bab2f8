#pragma once

#include "core/Job.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QString;
class TIdSNMP;
class TrapObject;

// The status text of a listing: "Trap received", with the number of traps dropped so far when a
// flood overran the receiver's queues.
QString trapReceivedStatus(std::uint64_t dropped);

class ISnmpMib;
class MailWorker;
class UsmReceiver;

// The trap receiver, a service of two jobs over one pipeline. The receiver only drains the trap
// port: each datagram goes, with its source and arrival time, into a queue in arrival order,
// through a socket receive buffer raised as far as the system allows. The decoder takes the queue
// in order: it parses each datagram as a trap (an SNMPv2c notification mapped to the v1 trap
// fields; anything that is no well-formed notification is only counted, and the GUI thread is told
// the count), names the bindings from the loaded MIBs (through the MIB component's snapshot, so a MIB
// load meanwhile is safe), runs the notification step (rules kept in memory, the mail on the mail
// worker) and hands the trap on for listing. An inform is acknowledged by the decoder from the trap
// port, once it is handed on for listing and before its mail goes to the mail worker, so the drain
// never waits for a send. The GUI thread lists what has been handed on in batches, one batch right
// away and then at most every 50 ms while traps keep coming, each batch with one repaint.
//
// Both queues are bounded (a burst of 100,000 traps fits): beyond the bound a trap is dropped and
// counted, and the listing names the count in the status line. Neither job ever waits for the GUI
// thread, and the GUI thread never waits for them: a stop cancels both, and the port is closed
// when the last of them has returned.
//
// SNMPv3 datagrams pass the station's engine first (TrapV3Reader.h); those it refuses are counted
// beside the malformed ones. The trap senders' boots and time the engine learns are written to their
// file by the decoder, at most every few seconds and once more when it stops.
//
// An inform is acknowledged to the datagram's source (address and port), never to an address the
// message names. Its sender repeats it until it sees the acknowledgement: every copy is acknowledged,
// and a copy (the same source, port and request-id within the time window) is listed and mailed once.
class GetTrapThread : public QObject {
    Q_OBJECT
public:
    // Lists one batch of traps, in arrival order (GUI thread); takes the records it keeps.
    // `dropped` is the number of traps dropped so far because a queue was full.
    using ListTraps = std::function<void(std::vector<std::unique_ptr<TrapObject>>& batch, std::uint64_t dropped)>;

    static constexpr std::size_t defaultQueueBound = 131072;

    // Created on the GUI thread. `mib` names the bindings (none: dotted OIDs); `mailer` gets the
    // notification mails (none: no notification step); both are let go at the stop.
    GetTrapThread(ListTraps list, const ISnmpMib* mib, MailWorker* mailer, int port = 162,
                  std::size_t queueBound = defaultQueueBound);
    ~GetTrapThread() override;

    // Starts the receiver and the decoder.
    void start();
    // Cancels both; traps not yet listed are let go, no mail is posted any more.
    void requestStop();

    // The receiver's client (its receive time-out and community).
    TIdSNMP& client();
    // Traps decoded and waiting for the GUI thread to list them.
    std::size_t waitingForList() const;
    // Traps dropped because a queue was full.
    std::uint64_t dropped() const;
    // Datagrams that were no well-formed notification, since the start.
    std::uint64_t malformedCount() const;
    // Tells the GUI thread the new count of those, with the listing of traps; set before start().
    using ShowMalformed = std::function<void(std::uint64_t count)>;
    void onMalformed(ShowMalformed show);
    // SNMPv3 traps and informs are read through the station's engine and its trap users, the trap
    // senders' times kept in `sendersPath` (empty: not kept); set before start(). Without it they
    // count as malformed.
    void readV3With(std::shared_ptr<UsmReceiver> engine, QString sendersPath = {});
    // SNMPv3 notifications refused (an unknown user, a wrong digest, ...), since the start.
    std::uint64_t refusedCount() const;
    // Tells the GUI thread the new count of those and the last one's reason and source, as the
    // malformed count; set before start().
    using ShowRefused = std::function<void(std::uint64_t count, const QString& lastRefusal)>;
    void onRefused(ShowRefused show);
    // The receive buffer the system granted (0 before the port is bound).
    int receiveBufferBytes() const;

    // The receive buffer asked for: about twenty thousand small traps.
    static constexpr int wantedReceiveBuffer = 16 * 1024 * 1024;
    static constexpr int listIntervalMs = 50;
    // Informs remembered to recognise their sender's repeats (within the time window).
    static constexpr std::size_t informMemory = 16384;
    // The trap senders' file is written at most this often.
    static constexpr std::chrono::seconds sendersInterval {5};

    struct Pipeline;

private:
    // Lists what has been handed on (GUI thread).
    void listWaiting();

    std::shared_ptr<Pipeline> pipeline_;
    ListTraps list_;
    ShowMalformed showMalformed_;
    std::uint64_t malformedShown_ = 0;
    ShowRefused showRefused_;
    std::uint64_t refusedShown_ = 0;
    QTimer listTimer_;
    Jobs jobs_;
};
