#pragma once

#include "core/GuiThread.h"

#include <QString>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TIdSNMP;
class TrapObject;
class ISnmpMib;
class MailWorker;
class UsmReceiver;

// The trap receiver. Its thread only drains the trap port: each datagram goes, with its source and
// arrival time, into a queue in arrival order, through a socket receive buffer raised as far as the
// system allows. A second worker (the decoder) takes the queue in order: it parses each datagram
// as a trap (an SNMPv2c notification mapped to the v1 trap fields; anything that is no well-formed
// notification is only counted, and the GUI thread is told the count), names the bindings from the
// loaded MIBs (through the MIB component's snapshot, so a MIB load meanwhile is safe), runs the
// notification step (rules kept in memory, the mail on the mail worker) and hands the trap on for
// listing. An inform is acknowledged by the decoder from the trap port, once it is handed on for
// listing and before its mail goes to the mail worker, so the drain never waits for a send. The GUI
// thread lists what has been handed on in batches, one batch right away and then at most every
// 50 ms while traps keep coming, each batch with one repaint. Neither worker ever waits for the GUI thread.
// SNMPv3 datagrams pass the station's engine first (TrapV3Reader.h); those it refuses are counted
// beside the malformed ones.
class GetTrapThread : public WorkerThread {
    Q_OBJECT
public:
    // Lists one batch of traps, in arrival order (GUI thread); takes the records it keeps.
    using ListTraps = std::function<void(std::vector<std::unique_ptr<TrapObject>>& batch)>;

    // Created on the GUI thread. `mib` names the bindings (none: dotted OIDs); `mailer` gets the
    // notification mails (none: no notification step).
    GetTrapThread(TIdSNMP& client, ListTraps list, const ISnmpMib* mib, MailWorker* mailer, int port = 162);
    ~GetTrapThread() override;

    void Execute() override;
    // Asks the receiver to stop and wakes its receive call; the decoder stops after the trap at
    // hand, and traps not yet listed are let go.
    void requestStop();

    // Traps decoded and waiting for the GUI thread to list them.
    std::size_t waitingForList() const;
    // Datagrams that were no well-formed notification, since the start.
    std::uint64_t malformedCount() const;
    // Tells the GUI thread the new count of those, with the listing of traps; set before start().
    using ShowMalformed = std::function<void(std::uint64_t count)>;
    void onMalformed(ShowMalformed show);
    // SNMPv3 traps and informs are read through the station's engine and its trap users; set before
    // start(). Without it they count as malformed.
    void readV3With(std::shared_ptr<UsmReceiver> engine);
    // SNMPv3 notifications refused (an unknown user, a wrong digest, ...), since the start.
    std::uint64_t refusedCount() const;
    // Tells the GUI thread the new count of those and the last one's source and reason, as the
    // malformed count; set before start().
    using ShowRefused = std::function<void(std::uint64_t count, const QString& lastRefusal)>;
    void onRefused(ShowRefused show);
    // The receive buffer the system granted (0 before the port is bound).
    int receiveBufferBytes() const { return receiveBuffer_; }

    // The receive buffer asked for: about twenty thousand small traps.
    static constexpr int wantedReceiveBuffer = 16 * 1024 * 1024;
    static constexpr int listIntervalMs = 50;

    // One datagram as the receiver read it.
    struct Datagram {
        std::string bytes;
        std::string host;
        std::int32_t port = 0;
        std::chrono::system_clock::time_point arrived;
    };

private:
    class Decoder;

    // The drain loop, until a stop request or a lasting receive failure.
    void drain();
    // The decoder's hand-overs: any thread.
    void handOn(std::unique_ptr<TrapObject> trap);
    void countMalformed();
    void countRefused(QString refusal);
    void scheduleListing();
    // Lists what has been handed on (GUI thread).
    void listWaiting();

    TIdSNMP& client_;
    ListTraps list_;
    int port_;
    std::unique_ptr<Decoder> decoder_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> receiveBuffer_ {0};
    std::mutex socketMutex_;
    bool listening_ = false; // the bound socket is open; guarded by socketMutex_

    // Received datagrams for the decoder, in arrival order.
    std::mutex queueMutex_;
    std::condition_variable queued_;
    std::deque<Datagram> received_;  // guarded by queueMutex_
    bool receiverDone_ = false;      // guarded by queueMutex_

    // Decoded traps for the GUI thread, in arrival order.
    mutable std::mutex listMutex_;
    std::vector<std::unique_ptr<TrapObject>> toList_; // guarded by listMutex_
    std::uint64_t malformed_ = 0;                    // guarded by listMutex_
    std::uint64_t malformedShown_ = 0;               // GUI thread
    ShowMalformed showMalformed_;
    std::uint64_t refused_ = 0;                      // guarded by listMutex_
    QString lastRefusal_;                            // guarded by listMutex_
    std::uint64_t refusedShown_ = 0;                 // GUI thread
    ShowRefused showRefused_;
    std::shared_ptr<UsmReceiver> v3Engine_;          // set before start
    bool listingScheduled_ = false; // a listing step is queued or the timer runs; guarded by listMutex_
    QTimer listTimer_;              // GUI thread
};
