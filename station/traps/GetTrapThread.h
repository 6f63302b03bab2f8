#pragma once

#include "core/GuiThread.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TIdSNMP;
class TrapObject;

// The trap receiver: binds the client to the trap port and turns each datagram into a TrapObject.
// Each trap is handed to the GUI thread in one step (naming its bindings, listing it, then the
// notification step) and the receiver waits for that step before it reads the next datagram.
// A stop request takes effect after the current receive call returns, which the request wakes.
class GetTrapThread : public WorkerThread {
    Q_OBJECT
public:
    // Runs on the GUI thread with the new trap; takes ownership of it.
    using Deliver = std::function<void(std::unique_ptr<TrapObject>)>;

    GetTrapThread(TIdSNMP& client, Deliver deliver, int port = 162);

    void Execute() override;
    // Asks the receiver to stop and wakes its receive call, so it ends without waiting for the
    // receive time-out (it still finishes a trap it is handling).
    void requestStop();

    // The trap being handed over; valid only while the notification step runs.
    TrapObject* currentTrap = nullptr;

private:
    // One trap into the client's trap record; false when none arrived (or it was too large).
    bool receiveTrap();
    // Copies the trap record's fields; binding names are filled in on the GUI thread.
    std::unique_ptr<TrapObject> takeTrap();

    TIdSNMP& client_;
    Deliver deliver_;
    int port_;
    std::atomic<bool> stop_ {false};
    std::mutex socketMutex_;
    bool listening_ = false; // the bound socket is open; guarded by socketMutex_
};
